# The programs, assembled here from the libraries that the folders define:
# on the host, each program's logic library over the host platform; in the
# card's build (Q24_REAL_MODE), the same logic over the real-mode platform
# (platform/dos), then the boot disk that carries them.
#
# Q24_PROGRAMS, four words a program: the host program's name (the card's
# is the same in capitals, NAME.EXE), its folder (whose main.cpp is the
# entry and whose layer it is built in), and the stack and the least heap
# that the card's build gives it, in bytes. A program whose folder has no
# main.cpp is left out of both builds.
set(Q24_PROGRAMS
    brendax setup 24576 4096
    zirl flash 16384 1024
    q24rom q24rom 16384 1024)

# q24_for_each_program(fn): calls fn(name folder stack heap) for each program
# of Q24_PROGRAMS that this tree has, in the list's order.
macro(q24_for_each_program fn)
  set(q24_fields ${Q24_PROGRAMS})
  while(q24_fields)
    list(POP_FRONT q24_fields q24_name q24_folder q24_stack q24_heap)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${q24_folder}/main.cpp)
      cmake_language(CALL ${fn} ${q24_name} ${q24_folder} ${q24_stack} ${q24_heap})
    endif()
  endwhile()
endmacro()

if(NOT Q24_REAL_MODE)
  # The host programs (Q24_HOST_PROGRAMS): NAME_core, the folder's logic
  # library, with the host's process entry (platform_host_main) over the
  # simulated card. Each is made in its folder of the build tree
  # (build/default/setup/brendax).
  #
  # Linked statically: a run of a short setup file is mostly its fixed
  # costs, and the dynamic loader's work at each start is one of the larger.
  # Sanitizer builds stay dynamic, as their runtimes need.
  option(Q24_STATIC_PROGRAMS "Link BRENDAX, ZIRL and Q24ROM statically where the toolchain can" ON)
  set(static_link OFF)
  if(Q24_STATIC_PROGRAMS AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("#include <string>\nint main(int c, char**) { return int(std::to_string(c).size()); }"
                              Q24_CAN_LINK_STATIC)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    set(static_link ${Q24_CAN_LINK_STATIC})
  endif()
  function(q24_host_program name folder stack heap)
    add_executable(${name} ${folder}/main.cpp)
    target_link_libraries(${name} PRIVATE ${name}_core platform_host_main platform_host)
    q24_layer(${name} ${folder})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
    if(static_link)
      target_link_options(${name} PRIVATE -static)
    endif()
    set(Q24_HOST_PROGRAMS ${Q24_HOST_PROGRAMS} ${name} PARENT_SCOPE)
  endfunction()
  set(Q24_HOST_PROGRAMS)
  q24_for_each_program(q24_host_program)
  return()
endif()

# ---- the card's build

set(Q24_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/real_mode.ld)
find_program(Q24_OBJCOPY NAMES objcopy REQUIRED)

# q24_dos_program(NAME FOLDER LAYER STACK HEAP [USES...]): NAME.EXE from
# every source of FOLDER and the real-mode platform (dos_platform), built in
# LAYER (seeing USES), with STACK bytes of stack and at least HEAP bytes of
# heap. NAME.elf and its link map NAME.map are left beside NAME.EXE.
function(q24_dos_program name folder layer stack heap)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  add_executable(${name} ${sources} $<TARGET_OBJECTS:dos_platform>)
  q24_layer(${name} ${layer} ${ARGN})
  # No single frame may take more than the stack less 4 KB for the calls it
  # makes: a program that puts a large record on its stack fails to build
  # instead of running over its data.
  math(EXPR frame_limit "${stack} - 4096")
  target_compile_options(${name} PRIVATE -Wframe-larger-than=${frame_limit})
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS ${Q24_LINKER_SCRIPT})
  target_link_options(${name} PRIVATE -T ${Q24_LINKER_SCRIPT} --gc-sections
                      --orphan-handling=error --no-check-sections
                      --defsym=__stack_size=${stack} --defsym=__heap_min=${heap}
                      -Map=${CMAKE_BINARY_DIR}/${name}.map)
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${Q24_OBJCOPY} -O binary $<TARGET_FILE:${name}>
                             ${CMAKE_BINARY_DIR}/${name}.EXE
                     COMMENT "${name}.EXE")
endfunction()

# BRENDAX.EXE, ZIRL.EXE and Q24ROM.EXE. A program whose layer uses part of
# another folder (Q24ROM, flash_shared: flash/shared.cmake) takes that
# part's sources too.
set(Q24_LAYER_SOURCES_flash_shared ${Q24_FLASH_SHARED_SOURCES})
set(Q24_DISK_PROGRAMS)
function(q24_card_program name folder stack heap)
  string(TOUPPER ${name} exe)
  q24_dos_program(${exe} ${folder} ${folder} ${stack} ${heap})
  foreach(use IN LISTS Q24_LAYER_USES_${folder})
    if(DEFINED Q24_LAYER_SOURCES_${use})
      target_sources(${exe} PRIVATE ${Q24_LAYER_SOURCES_${use}})
    endif()
  endforeach()
  set(Q24_DISK_PROGRAMS ${Q24_DISK_PROGRAMS} ${exe} PARENT_SCOPE)
endfunction()
q24_for_each_program(q24_card_program)

# PROBE.EXE, the platform's own check under DOSBox (tests/dos), on request.
option(Q24_DOS_PROBE "Build tests/dos/probe as PROBE.EXE" OFF)
# PROBE_TOO_LARGE, whose stack leaves no room for its heap, is never built
# but by the test that its link fails.
if(Q24_DOS_PROBE)
  q24_dos_program(PROBE tests/dos/probe tests 8192 1024 platform rom)
  q24_dos_program(PROBE_TOO_LARGE tests/dos/probe tests 61440 1024 platform rom)
  set_target_properties(PROBE_TOO_LARGE PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# The boot-disk image Q24TOOLS.IMG: the programs (NAME.EXE, in the order of
# Q24_PROGRAMS), READ.ME and the examples as DOS text under 8.3 names, in
# this order. platform/dos/disk holds READ.ME and the image's maker.
set(Q24_DISK_DIR ${PROJECT_SOURCE_DIR}/platform/dos/disk)
set(Q24_DISK_EXAMPLES full.setup=FULL.SET walkthrough.setup=WALKTHRU.SET
                      user_bytes.setup=USERBYTE.SET)
# Fixed so that the same sources give the same image.
set(Q24_DISK_SERIAL 71241000)
set(Q24_DISK_TIME 1798718400)  # 2026-12-31 12:00 UTC, version 1.0.0

set(Q24_DISK_IMAGE ${CMAKE_BINARY_DIR}/Q24TOOLS.IMG)
set(disk_files ${Q24_DISK_DIR}/READ.ME=READ.ME)
set(disk_text READ.ME)
set(disk_executables)
foreach(program IN LISTS Q24_DISK_PROGRAMS)
  list(APPEND disk_files ${CMAKE_BINARY_DIR}/${program}.EXE=${program}.EXE)
  list(APPEND disk_executables ${CMAKE_BINARY_DIR}/${program}.EXE)
endforeach()
set(disk_sources ${Q24_DISK_DIR}/READ.ME)
foreach(pair IN LISTS Q24_DISK_EXAMPLES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  list(APPEND disk_files ${PROJECT_SOURCE_DIR}/examples/${source}=${name})
  list(APPEND disk_text ${name})
  list(APPEND disk_sources ${PROJECT_SOURCE_DIR}/examples/${source})
endforeach()
list(JOIN disk_files "|" disk_files)
list(JOIN disk_text "|" disk_text)
if(Q24_DISK_PROGRAMS)
  add_custom_command(
    OUTPUT ${Q24_DISK_IMAGE}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${Q24_DISK_IMAGE} -DSTAGE=${CMAKE_BINARY_DIR}/disk
            -DFILES=${disk_files} -DTEXT=${disk_text} -DSERIAL=${Q24_DISK_SERIAL}
            -DTIME=${Q24_DISK_TIME} -P ${Q24_DISK_DIR}/make_image.cmake
    DEPENDS ${Q24_DISK_PROGRAMS} ${disk_sources} ${Q24_DISK_DIR}/make_image.cmake
    COMMENT "Q24TOOLS.IMG"
    VERBATIM)
  add_custom_target(disk_image ALL DEPENDS ${Q24_DISK_IMAGE})
  install(FILES ${disk_executables} ${Q24_DISK_IMAGE}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/7q24/dos)
endif()

# The layers of the source tree, enforced by the include path. Each layer has
# a root folder in the build tree that shows only its own sources, under the
# name they have in the repository (layers/card/card -> card/), and a target
# is given the roots of its own layer and of the layers it may use, never the
# repository root: an include that crosses a layer finds no file.

set(Q24_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# The layers a layer may use. Tests, benchmarks and fuzz targets may use what
# they exercise and name it themselves.
set(Q24_LAYER_USES_rom "")
set(Q24_LAYER_USES_platform rom)
set(Q24_LAYER_USES_setup platform rom)
set(Q24_LAYER_USES_flash platform rom)
set(Q24_LAYER_USES_flash_shared platform rom)
set(Q24_LAYER_USES_q24rom flash_shared platform rom)
set(Q24_LAYER_USES_dos platform rom)
set(Q24_LAYER_USES_card rom)
set(Q24_LAYER_USES_session card rom)
set(Q24_LAYER_USES_host platform session card rom)
set(Q24_LAYER_USES_tools session card platform rom)
set(Q24_OPEN_LAYERS tests bench fuzz)

# `path` of the source tree (a folder or a file) seen in `layer`'s root.
function(q24_layer_show layer path)
  set(link ${Q24_LAYER_ROOT}/${layer}/${path})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${link})
    file(REMOVE ${link})
  endif()
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${link} SYMBOLIC)
endfunction()

# The platform interfaces are the headers of platform/ without platform/host:
# one link per header, renewed when a header comes or goes.
function(q24_layer_show_headers layer folder)
  file(GLOB old ${Q24_LAYER_ROOT}/${layer}/${folder}/*.h)
  foreach(link ${old})
    file(REMOVE ${link})
  endforeach()
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  foreach(header ${headers})
    q24_layer_show(${layer} ${header})
  endforeach()
endfunction()

q24_layer_show(rom rom)
q24_layer_show_headers(platform platform)
q24_layer_show(dos platform/dos)
q24_layer_show(setup setup)
q24_layer_show(flash flash)
# What Q24ROM takes of ZIRL: the shared headers only (flash/shared.cmake).
include(${PROJECT_SOURCE_DIR}/flash/shared.cmake)
foreach(header ${Q24_FLASH_SHARED_HEADERS})
  q24_layer_show(flash_shared ${header})
endforeach()
q24_layer_show(q24rom q24rom)
q24_layer_show(card card)
q24_layer_show(session session)
q24_layer_show(host platform/host)
q24_layer_show(tools tools)
q24_layer_show(bench bench)
q24_layer_show(fuzz fuzz)

# q24_layer(target layer [uses...]): `target` belongs to `layer` and sees the
# roots of that layer and of `uses` (by default every layer `layer` may use).
# Naming a layer that `layer` may not use stops the configuration. The
# target gets our warnings too (cmake/warnings.cmake).
function(q24_layer target layer)
  set(uses ${ARGN})
  if(NOT layer IN_LIST Q24_OPEN_LAYERS)
    if(NOT DEFINED Q24_LAYER_USES_${layer})
      message(FATAL_ERROR "${target}: no layer named ${layer}")
    endif()
    if(NOT uses)
      set(uses ${Q24_LAYER_USES_${layer}})
    endif()
    foreach(use ${uses})
      if(NOT use IN_LIST Q24_LAYER_USES_${layer})
        message(FATAL_ERROR "${target}: layer ${layer} may not use ${use}")
      endif()
    endforeach()
  endif()
  set(roots)
  foreach(l ${layer} ${uses})
    if(l STREQUAL "tests")
      list(APPEND roots ${PROJECT_SOURCE_DIR}/tests)
    else()
      list(APPEND roots ${Q24_LAYER_ROOT}/${l})
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${roots})
  q24_warnings(${target})
endfunction()

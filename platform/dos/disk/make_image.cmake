# Makes the boot-disk image Q24TOOLS.IMG: a 1.44 MB FAT12 floppy (mtools'
# mformat and mcopy) holding the card's programs and the DOS text files.
#
#   cmake -DIMAGE=FILE -DSTAGE=DIR -DFILES=SOURCE=NAME|... -DTEXT=NAME|...
#         -DSERIAL=HEX -DTIME=SECONDS -P make_image.cmake
#
# FILES are copied onto the disk in the order given, each SOURCE as the 8.3
# NAME; the NAMEs in TEXT are DOS text, their line ends made CR LF. The same
# sources give the same bytes: the volume serial is SERIAL, there is no
# volume label, every file is dated TIME (seconds since 1970, UTC) and FAT's
# local time is UTC whatever the machine's zone. The image is made beside
# IMAGE and renamed onto it, so a failed step leaves no half-made disk.
cmake_minimum_required(VERSION 3.25)

foreach(tool mformat mcopy)
  find_program(Q24_${tool} ${tool})
  if(NOT Q24_${tool})
    message(FATAL_ERROR "Q24TOOLS.IMG: ${tool} is missing; it comes with mtools "
                        "(apt-get install mtools)")
  endif()
endforeach()

string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" text "${TEXT}")

# mtools stamps with SOURCE_DATE_EPOCH what it would stamp with the time of
# the run; the files keep their own (mcopy -m), set to TIME below. No mtools
# configuration of the user's changes the disk.
set(ENV{TZ} UTC0)
set(ENV{SOURCE_DATE_EPOCH} ${TIME})
set(ENV{MTOOLSRC} /dev/null)
unset(ENV{MTOOLS_LOWER_CASE})
unset(ENV{MTOOLS_NO_VFAT})

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
set(staged)
foreach(pair IN LISTS files)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  if(name IN_LIST text)
    file(READ ${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${STAGE}/${name} "${content}")
  else()
    file(COPY_FILE ${source} ${STAGE}/${name})
  endif()
  list(APPEND staged ${STAGE}/${name})
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "Q24TOOLS.IMG: ${command} failed (${rc}):\n${out}")
  endif()
endfunction()

run(touch -d @${TIME} ${staged})
set(partial ${IMAGE}.partial)
file(REMOVE ${partial})
run(${Q24_mformat} -C -f 1440 -N ${SERIAL} -i ${partial} ::)
foreach(file IN LISTS staged)
  get_filename_component(name ${file} NAME)
  run(${Q24_mcopy} -m -i ${partial} ${file} ::${name})
endforeach()
file(RENAME ${partial} ${IMAGE})

# Fails when a file of a layer includes a layer above it or a sibling beside it.
# Run as: cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
#
# The stack, lowest first; folders of the same rank are siblings and may not use each other.
set(layers
  model:0
  media:1
  ocr:2 speech:2
  job:3
  tasks:4
  editor:5 account:5
  app:6)

foreach(entry ${layers})
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 folder)
  list(GET pair 1 rank)
  set(rank_${folder} ${rank})
  list(APPEND folders ${folder})
endforeach()

set(problems "")
foreach(folder ${folders})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.ui)
  foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      if(NOT DEFINED rank_${target})
        continue() # not a layer (a file of the folder itself, a generated header, ...)
      endif()
      if(target STREQUAL folder)
        continue()
      endif()
      if(rank_${target} GREATER_EQUAL rank_${folder})
        string(STRIP "${line}" shown)
        string(APPEND problems "  ${file}: ${shown} (${folder} may use only the layers below it)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes that climb the stack of layers:\n${problems}")
endif()
message(STATUS "every layer includes only the layers below it")

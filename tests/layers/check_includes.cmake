# Fails when a file of a layer includes a layer above it or a sibling beside it.
# Run as: cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
#
# The stack, lowest first: a folder, or a file path without its extension for a library that lies in
# another layer's folder. Entries of the same rank are siblings and may not use each other; a file
# belongs to its longest matching entry.
set(layers
  model:0
  media:10
  ocr:20 speech:20
  job:30
  editor/q_progress_indicator:35   # the busy indicator (lqxwidgets) that every window layer uses
  tasks:40
  account:45
  editor:50
  app:60)

set(keys "")
foreach(entry ${layers})
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 key)
  list(GET pair 1 rank)
  set(rank_${key} ${rank})
  list(APPEND keys ${key})
endforeach()

# The entry a path (relative to the repository, without extension) belongs to; empty for none.
function(layer_of path result)
  set(best "")
  foreach(key ${keys})
    if(path STREQUAL key OR path MATCHES "^${key}/")
      string(LENGTH "${key}" length)
      string(LENGTH "${best}" bestLength)
      if(length GREATER bestLength)
        set(best ${key})
      endif()
    endif()
  endforeach()
  set(${result} "${best}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/model/* ${SOURCE_DIR}/media/* ${SOURCE_DIR}/ocr/* ${SOURCE_DIR}/speech/* ${SOURCE_DIR}/job/*
     ${SOURCE_DIR}/tasks/* ${SOURCE_DIR}/editor/* ${SOURCE_DIR}/account/* ${SOURCE_DIR}/app/*)
list(FILTER files INCLUDE REGEX "\\.(h|cpp|ui)$")
foreach(file ${files})
  string(REGEX REPLACE "\\.[a-z]+$" "" stem "${file}")
  layer_of("${stem}" own)
  if(NOT own)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    string(REGEX REPLACE "\\.[a-z]+$" "" includedStem "${included}")
    layer_of("${includedStem}" target)
    # Not a layer (the projvault library, which stands apart), or the file's own layer.
    if(NOT target OR target STREQUAL own)
      continue()
    endif()
    if(NOT rank_${target} LESS rank_${own})
      string(STRIP "${line}" shown)
      string(APPEND problems "  ${file}: ${shown} (${own} may use only the layers below it)\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes that climb the stack of layers:\n${problems}")
endif()
message(STATUS "every layer includes only the layers below it")

# The reader's sources, shared by this build and the fuzzing build (tests/projvault/fuzz).
set(PROJVAULT_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archive_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_classes.h
  ${CMAKE_CURRENT_LIST_DIR}/binary_plist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binary_plist.h
  ${CMAKE_CURRENT_LIST_DIR}/keyed_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_archive.h
  ${CMAKE_CURRENT_LIST_DIR}/media_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_time.h)

# Every third-party library any subsystem uses, behind one interface target.
add_library(lqx_deps INTERFACE)
target_link_libraries(lqx_deps INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::Multimedia Qt6::MultimediaWidgets
  Qt6::HttpServer Qt6::Svg Qt6::DBus
  PkgConfig::FFMPEG PkgConfig::TESSERACT PkgConfig::OPENCC PkgConfig::HTTPLIB nlohmann_json::nlohmann_json
  lqx_opencv lqx_onnxruntime whisper ICU::uc Threads::Threads)

# lqx_subsystem_library(<target> [LIBS ...] [EXCLUDE file ...]): a static library from every source
# file of the current folder and its sub-folders, except main.cpp and the EXCLUDE files (names
# relative to the folder). Subsystem libraries may use each other (static cycles are fine).
function(lqx_subsystem_library target)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(f ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    # moc must run again when the glob finds new files: an incremental build otherwise keeps the
    # old moc output and fails to link the new Qt classes. Removing the autogen stamp forces it.
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
      file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${srcs}")
      file(WRITE ${list_file} "${srcs}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC lqx_deps ${A_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE lqx_deps)
  endif()
endfunction()

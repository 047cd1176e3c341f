# lqx_library(<target> SOURCES <files...> [LIBS <libraries...>])
#   The static library of one folder, built from exactly the files listed (sources, headers, .ui and
#   .qrc files), and linking exactly the libraries given: the layers below it that it uses and its own
#   third-party libraries. A library that has no files yet is an interface library carrying its LIBS,
#   so that the layers above can already name it.
function(lqx_library target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(A_SOURCES)
    add_library(${target} STATIC ${A_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_LIBS})
  endif()
endfunction()

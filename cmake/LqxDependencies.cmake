# Finds every library the application links against and wraps them in imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Multimedia MultimediaWidgets
             HttpServer Svg Test LinguistTools DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(OPENCC REQUIRED IMPORTED_TARGET opencc)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU 70 REQUIRED COMPONENTS uc)

# OpenCV core/imgproc ship neither a CMake config nor a .pc file on Debian.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
add_library(lqx_opencv INTERFACE)
target_include_directories(lqx_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(lqx_opencv INTERFACE ${OPENCV_CORE_LIB} ${OPENCV_IMGPROC_LIB})

# ONNX Runtime and whisper.cpp live in prefixes of their own (scripts/setup).
set(LQX_ORT_PREFIX /opt/onnxruntime CACHE PATH "ONNX Runtime prefix")
find_library(ORT_LIB onnxruntime PATHS ${LQX_ORT_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
add_library(lqx_onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(lqx_onnxruntime PROPERTIES IMPORTED_LOCATION ${ORT_LIB}
  INTERFACE_INCLUDE_DIRECTORIES ${LQX_ORT_PREFIX}/include)

set(LQX_WHISPER_PREFIX /opt/whisper.cpp CACHE PATH "whisper.cpp prefix")
list(APPEND CMAKE_PREFIX_PATH ${LQX_WHISPER_PREFIX})
find_package(whisper CONFIG REQUIRED)
if(NOT WHISPER_VERSION VERSION_EQUAL 1.9.1 AND NOT whisper_VERSION VERSION_EQUAL 1.9.1)
  message(STATUS "whisper.cpp version: ${WHISPER_VERSION}${whisper_VERSION}")
endif()

set(CMAKE_BUILD_RPATH ${LQX_ORT_PREFIX}/lib ${LQX_WHISPER_PREFIX}/lib)
set(CMAKE_INSTALL_RPATH ${LQX_ORT_PREFIX}/lib ${LQX_WHISPER_PREFIX}/lib)

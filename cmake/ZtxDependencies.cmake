# Every third-party dependency is found here once, so subsystem CMakeLists only link targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(OpenSSL REQUIRED)
# libyuv (Debian ships no pkg-config file): picture conversion and scaling of the frame path.
find_library(YUV_LIBRARY yuv REQUIRED)
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
add_library(ztx::yuv UNKNOWN IMPORTED)
set_target_properties(ztx::yuv PROPERTIES IMPORTED_LOCATION ${YUV_LIBRARY}
                                          INTERFACE_INCLUDE_DIRECTORIES ${YUV_INCLUDE_DIR})
find_library(FAAD_LIBRARY faad REQUIRED)
find_path(FAAD_INCLUDE_DIR neaacdec.h REQUIRED)
add_library(ztx::faad UNKNOWN IMPORTED)
set_target_properties(ztx::faad PROPERTIES IMPORTED_LOCATION ${FAAD_LIBRARY}
                                           INTERFACE_INCLUDE_DIRECTORIES ${FAAD_INCLUDE_DIR})

if(NOT ZTX_ENGINE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network OpenGL OpenGLWidgets Svg Multimedia Test)
  # The screen-saver inhibit of the Live page; without it the screen may blank.
  find_package(Qt6 QUIET COMPONENTS DBus)
  find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
  find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
  add_library(ztx::freeimage UNKNOWN IMPORTED)
  set_target_properties(ztx::freeimage PROPERTIES IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
                                                  INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})
  find_package(Boost REQUIRED COMPONENTS regex)
  pkg_check_modules(SPANDSP REQUIRED IMPORTED_TARGET spandsp)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)
if(ZTX_BUILD_BENCH AND NOT ZTX_SANITIZE AND NOT ZTX_SANITIZE_THREAD)
  find_package(benchmark REQUIRED)
endif()

# What only the tests and the simulated service need; the programs never link these.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# cpp-httplib: a CMake package where it ships one (vcpkg, its own install), else Debian's
# pkg-config file.
find_package(httplib CONFIG QUIET)
if(NOT TARGET httplib::httplib)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(httplib::httplib ALIAS PkgConfig::HTTPLIB)
endif()

# OpenSSL serves the simulator's HTTPS and the tests' certificates. Where it is missing
# (the Windows cross build) both are left out and the tests that need them skip.
find_package(OpenSSL)
set(MORVESK_TEST_TLS ${OPENSSL_FOUND})

# LAME: vcpkg's CMake package where there is one, as it also brings the decoder library
# (libmpghip-static) its encoder calls; else the plain library (Debian, the cross build).
find_package(mp3lame CONFIG QUIET)
if(NOT TARGET mp3lame::mp3lame)
  find_library(MP3LAME_LIBRARY NAMES mp3lame libmp3lame libmp3lame-static REQUIRED)
  find_path(MP3LAME_INCLUDE_DIR lame/lame.h REQUIRED)
  add_library(mp3lame::mp3lame UNKNOWN IMPORTED)
  set_target_properties(mp3lame::mp3lame PROPERTIES
    IMPORTED_LOCATION ${MP3LAME_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${MP3LAME_INCLUDE_DIR})
endif()

if(MORVESK_BUILD_UI AND MORVESK_BUILD_UI_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()

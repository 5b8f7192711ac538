# TagLib, which writes the songs' tags: Debian's shared library on Linux, the static
# cross-built stage on Windows. TagLib 1.13 installs no CMake package, hence the search.
find_path(TAGLIB_INCLUDE_DIR taglib/id3v2tag.h REQUIRED)
find_library(TAGLIB_LIBRARY NAMES tag REQUIRED)
add_library(TagLib::tag UNKNOWN IMPORTED)
set_target_properties(TagLib::tag PROPERTIES
  IMPORTED_LOCATION "${TAGLIB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TAGLIB_INCLUDE_DIR}")
if(WIN32)
  # The Windows stage is a static library; without this its users expect dllimport.
  set_property(TARGET TagLib::tag APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS TAGLIB_STATIC)
endif()
if(MSVC)
  # vcpkg's static TagLib is built with zlib, which its users must link themselves.
  find_package(ZLIB REQUIRED)
  set_property(TARGET TagLib::tag APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
message(STATUS "TagLib: ${TAGLIB_LIBRARY}")

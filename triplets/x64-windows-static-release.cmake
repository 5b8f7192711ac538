# The MSVC workflow's libraries: static like the cross build's, release only (half the
# build time and cache of the default triplet, which builds debug as well).
set(VCPKG_TARGET_ARCHITECTURE x64)
set(VCPKG_CRT_LINKAGE static)
set(VCPKG_LIBRARY_LINKAGE static)
set(VCPKG_BUILD_TYPE release)

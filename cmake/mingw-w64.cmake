# Cross-compiling for 64-bit Windows from Linux with MinGW-w64 (the POSIX-threads
# flavour: std::thread and std::mutex need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Libraries and packages come only from the MinGW sysroot and the dependency prefix;
# programs (moc, rcc, ...) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
if(DEFINED ENV{MORVESK_WINDOWS_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{MORVESK_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No interprocedural register allocation: for a function emitted in several objects (a
# template, an inline function) GCC for Windows lets callers rely on the registers its
# own copy leaves alone, but the linker keeps one copy for all, compiled elsewhere with
# other flags (Qt's QRandomGenerator crashed in httplib's copy of std::mt19937's refill).
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

# Everything static: the programs then import only Windows' own DLLs
# (no libgcc_s_seh-1.dll, libstdc++-6.dll or libwinpthread-1.dll beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine.
find_program(MORVESK_WINE wine)
if(MORVESK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVESK_WINE})
endif()

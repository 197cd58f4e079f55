# Cross-build for 64-bit Windows from Debian with the mingw-w64 toolchain (the POSIX thread
# model, which std::thread needs):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so they run from a folder with nothing installed. Tests
# run under Wine when it is there (ctest uses it as the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZUNA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUNA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUNA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUNA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZUNA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(ZUNA_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(ZUNA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUNA_WINE})
endif()

# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake
# The program is linked statically (C++ runtime, winpthreads): residuo.exe needs no DLL beside
# it. script/windows builds it and runs its tests under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RESIDUO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RESIDUO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RESIDUO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RESIDUO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RESIDUO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run the native program and the Windows one side by side: they are built natively.
set(RESIDUO_TESTS OFF CACHE BOOL "Build the tests")

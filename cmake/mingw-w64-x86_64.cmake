# SPDX-License-Identifier: MIT
# Cross-builds the Windows programs here with Debian's mingw-w64 (the -posix thread model, for
# std::thread and std::mutex):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTRIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTRIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTRIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTRIK_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw tree only; the build's own tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZENTRIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: the -posix runtime would otherwise need libwinpthread-1.dll, libstdc++-6.dll
# and libgcc_s_seh-1.dll beside every program, on the user's machine as under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

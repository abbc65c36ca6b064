# Cross-building the Windows programs on Linux with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix:
# GCC with POSIX threads, so that std::thread works). Every program is one static .exe that needs
# nothing beside it but the system's own DLLs.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DP2Q_SQLITE_AMALGAMATION_DIR=build-win/deps/sqlite-3.40.1
#
# The programs that the build runs (sample data) and the tests run under Wine: the project sets
# scripts/wine-run.sh as the emulator, with a Wine prefix in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(P2Q_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${P2Q_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${P2Q_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${P2Q_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${P2Q_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One static .exe per program: the C and C++ runtimes and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

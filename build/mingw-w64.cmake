# CMake toolchain for 64-bit Windows with Debian's mingw-w64 cross compiler
# (g++-mingw-w64-x86-64): cmake -DCMAKE_TOOLCHAIN_FILE=build/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVRA_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVRA_MINGW_HOST}-gcc)
set(CMAKE_CXX_COMPILER ${KELVRA_MINGW_HOST}-g++)
set(CMAKE_RC_COMPILER ${KELVRA_MINGW_HOST}-windres)
# Libraries and headers from the target's tree only; programs from the
# build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVRA_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-builds the Windows program with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
# Debian ships two thread models; the posix one's C++ runtime has std::mutex,
# which GoogleTest needs for the unit tests. -static links its winpthread in.
set(MINGW_THREADS "")
if(EXISTS /usr/bin/${MINGW_PREFIX}-g++-posix)
    set(MINGW_THREADS -posix)
endif()
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc${MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++${MINGW_THREADS})
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so the program runs without the mingw runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

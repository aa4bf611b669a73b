# Cross-builds the programs with Zig's C++ compiler, which carries the C
# library and the C++ runtime of each target and its own linker:
#   cmake -S . -B build-macos --toolchain cmake/zig.cmake -DZIG=/path/to/zig -DZIG_TARGET=x86_64-macos
# ZIG_TARGET: x86_64-macos, aarch64-macos, x86_64-linux-musl or aarch64-linux-musl.
# The Linux targets link everything in: the programs need no shared library.
set(ZIG "" CACHE FILEPATH "The zig compiler")
set(ZIG_TARGET "" CACHE STRING "Zig's name of the target: ARCHITECTURE-SYSTEM[-ABI]")
if(NOT ZIG OR NOT ZIG_TARGET)
    message(FATAL_ERROR "zig.cmake needs -DZIG=<path to zig> and -DZIG_TARGET=<target>")
endif()
# Try-compile projects read this file again and need the same two settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG ZIG_TARGET)

string(REGEX MATCH "^([a-z0-9_]+)-([a-z]+)" ZIG_TARGET_OK "${ZIG_TARGET}")
if(NOT ZIG_TARGET_OK)
    message(FATAL_ERROR "ZIG_TARGET \"${ZIG_TARGET}\" is not ARCHITECTURE-SYSTEM[-ABI]")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
if(CMAKE_MATCH_2 STREQUAL "macos")
    set(CMAKE_SYSTEM_NAME Darwin)
elseif(CMAKE_MATCH_2 STREQUAL "linux")
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
else()
    message(FATAL_ERROR "zig.cmake knows macos and linux targets, not \"${ZIG_TARGET}\"")
endif()

set(CMAKE_C_COMPILER ${ZIG} cc -target ${ZIG_TARGET})
set(CMAKE_CXX_COMPILER ${ZIG} c++ -target ${ZIG_TARGET})
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-rules.cmake)
# "zig ar" is a subcommand, which CMAKE_AR cannot name: the archive rules call it.
foreach(language C CXX)
    set(CMAKE_${language}_ARCHIVE_CREATE "\"${ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_APPEND "\"${ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_FINISH "\"${ZIG}\" ranlib <TARGET>")
endforeach()

# Nothing of the build machine's: no host library or package may be found.
get_filename_component(ZIG_ROOT ${ZIG} DIRECTORY)
set(CMAKE_FIND_ROOT_PATH ${ZIG_ROOT}/lib)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

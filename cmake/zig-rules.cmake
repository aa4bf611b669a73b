# Read after CMake's platform rules, for the Zig toolchain (zig.cmake): Zig's
# Mach-O linker takes no -v, which the Apple rules pass when CMake inspects the
# compiler, and without that inspection the target's pointer size is unknown.
set(CMAKE_C_VERBOSE_FLAG -v)
set(CMAKE_CXX_VERBOSE_FLAG -v)

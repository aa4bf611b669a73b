# The hardening Debian builds its packages with, in the project's own build so
# that every build has it, not only a distribution's: position-independent
# executables, the stack protector and stack clash protection, control-flow
# marks, fortified C library calls, and relocations made read-only and bound
# at start-up. Each part only where it is valid:
# GCC and Clang; not Windows, which Debian's hardening is not made for
# (mingw-w64's fortified calls would need its libssp linked in); the linker's
# parts only for ELF.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# A static link has no loader to move the program: PIE there needs
# -static-pie, which not every toolchain has.
check_pie_supported(LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

check_cxx_compiler_flag(-fstack-protector-strong KEYREMOTE_HAS_STACK_PROTECTOR)
if(KEYREMOTE_HAS_STACK_PROTECTOR)
    add_compile_options(-fstack-protector-strong)
endif()

# Stack frames probed page by page, so that no frame can jump over the guard
# page into another mapping; and control-flow marks (CET) where the compiler
# can make them for its target (x86). Both are in Debian's own flags. Checked
# with warnings as errors: Clang takes either for a target it cannot do it for
# and only warns that the flag is unused.
set(CMAKE_REQUIRED_FLAGS -Werror)
check_cxx_compiler_flag(-fstack-clash-protection KEYREMOTE_HAS_STACK_CLASH_PROTECTION)
check_cxx_compiler_flag(-fcf-protection KEYREMOTE_HAS_CF_PROTECTION)
unset(CMAKE_REQUIRED_FLAGS)
if(KEYREMOTE_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
endif()
if(KEYREMOTE_HAS_CF_PROTECTION)
    add_compile_options(-fcf-protection)
endif()

# The C library's checks need the optimiser, so only the optimised builds get
# them; a level that the compiler or the caller has set already stays. Under
# the sanitizers they would hide accesses from AddressSanitizer.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles([[
#ifdef _FORTIFY_SOURCE
#error the compiler sets _FORTIFY_SOURCE itself
#endif
int main() { return 0; }
]] KEYREMOTE_FORTIFY_UNSET)
unset(CMAKE_REQUIRED_FLAGS)
set(caller_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE} ${CMAKE_CXX_FLAGS_RELWITHDEBINFO} ${CMAKE_CXX_FLAGS_MINSIZEREL}")
if(KEYREMOTE_FORTIFY_UNSET AND NOT caller_flags MATCHES "_FORTIFY_SOURCE"
   AND NOT KEYREMOTE_SANITIZE AND NOT KEYREMOTE_FUZZ)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    check_linker_flag(CXX "LINKER:-z,relro,-z,now" KEYREMOTE_HAS_RELRO_NOW)
    if(KEYREMOTE_HAS_RELRO_NOW)
        add_link_options(LINKER:-z,relro,-z,now)
    endif()
endif()

// What a case needs of the program it drives, said inside the case. The suite
// runs the native program and, through a launcher, the Windows build under
// Wine (program_under_test.hpp): a case whose subject the launched build
// cannot show skips there, saying why, and every other case runs both ways.
#pragma once

#include "harness/program_under_test.hpp"

#include <gtest/gtest.h>

#define SKIP_UNDER_A_LAUNCHER(why)                                                                 \
    if (harness::program_is_launched()) {                                                          \
        GTEST_SKIP() << (why);                                                                     \
    }

namespace e2e {

// Why a case is the native program's alone.
inline constexpr char TERMINAL_SIGNALS[] =
    "the terminal's signals and job control, which Wine's console does not pass on";
inline constexpr char TERMINAL_MODE[] = "under Wine the terminal's mode is Wine's to set";
inline constexpr char PROGRAM_STATE[] = "a state of the native program's descriptors and signals";
inline constexpr char READ_SIZES[] =
    "how the program reads the terminal, which under Wine is Wine's console";
inline constexpr char MODIFIER_KEYS[] =
    "under Wine a modifier comes as a key of its own, which a launched run cannot wait past";
inline constexpr char WINE_ARGUMENTS[] =
    "Wine hands an argument like this one to the Windows build changed";
inline constexpr char EMPTY_HOST_NAME[] =
    "Windows' resolver answers an empty name with this machine's own addresses "
    "(EmptyHostName in host_name_test.cpp)";
inline constexpr char TERMINAL_EXCHANGE[] =
    "the terminal exchange is checked on the native program";
inline constexpr char HARNESS_CASE[] = "a case of the harness, not of the program";
inline constexpr char NATIVE_MONITOR[] = "the monitor is the native build's";

} // namespace e2e

/*
 * Runs select_mode_tag on whole command lines taken from two tables. Lines it must accept run
 * inside the test process, where the returned host and mode tag are checked; lines that must end
 * the process run under EXPECT_EXIT, which checks the exit status and standard error of a child.
 * The flag selecting links the first group to an exit handler, so that an unexpected end there
 * counts as a failure.
 */
#include "controller/command_line.hpp"
#include "link/control_datagram.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using case_table::PrintTo;

// select_mode_tag ends the process on some command lines: on one it must
// accept, an end with status 0 would otherwise pass for a test that passed.
bool selecting = false;

// Runs at every normal exit of the test program and acts only while selecting is set. _Exit
// replaces the status the process was ending with, even 0, and runs no further handlers.
void fail_if_ended_while_selecting() {
    if (selecting) {
        std::fputs("select_mode_tag ended the process\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

// An argument vector of modifiable strings, as main gets it.
std::vector<char *> argument_vector(std::vector<std::string> *texts) {
    // The pointers lead into the strings of texts, which must outlive them and stay unchanged. No
    // null pointer follows the last one, so the count has to be passed along.
    std::vector<char *> arguments;
    for (std::string &text : *texts) {
        arguments.push_back(text.data());
    }
    return arguments;
}

struct accepted_case {
    std::vector<std::string> arguments;
    const char *mode_tag;
};

class AcceptedCommandLine : public testing::TestWithParam<accepted_case> {};

TEST_P(AcceptedCommandLine, GivesTheHostUnchangedAndTheModeTag) {
    std::vector<std::string> texts = GetParam().arguments;
    std::vector<char *> arguments = argument_vector(&texts);
    // Static, so the handler is registered once however many cases run in this process; each case
    // still checks that atexit gave 0.
    static const int guarded = std::atexit(fail_if_ended_while_selecting);
    ASSERT_EQ(guarded, 0);
    selecting = true;
    const controller::run_settings settings =
        controller::select_mode_tag(static_cast<int>(arguments.size()), arguments.data());
    // Cleared as soon as the call returns, or the normal end of the test program would be reported
    // as a failure.
    selecting = false;
    EXPECT_EQ(settings.host, arguments[1]); // the argument itself, not a copy
    EXPECT_STREQ(settings.mode_tag, GetParam().mode_tag);
}

// Without a third argument the tag is MODE_TAG_BLOKAN. With one, even -h or --version in second
// place is taken as a host.
INSTANTIATE_TEST_SUITE_P(
    ModeTable, AcceptedCommandLine,
    testing::Values(
        accepted_case{{"keyremote", "192.168.1.20"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "game.example", "blokan"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "game.example", "snake"}, control_link::MODE_TAG_SNAKE},
        accepted_case{{"keyremote", ""}, control_link::MODE_TAG_BLOKAN},
        // Only the exact words, alone, ask for help or the version: all else
        // is a host, left to the resolver.
        accepted_case{{"keyremote", "-x"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "--HELP"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "-help"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "--help "}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "--version=1"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "-V"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "-h", "snake"}, control_link::MODE_TAG_SNAKE},
        accepted_case{{"keyremote", "--version", "blokan"}, control_link::MODE_TAG_BLOKAN}));

#if GTEST_HAS_DEATH_TEST

struct ending_case {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    // A regular expression: ^$ matches only when nothing was written there.
    const char *errors; // what standard error must match
};

class EndingCommandLine : public testing::TestWithParam<ending_case> {};

TEST_P(EndingCommandLine, EndsWithItsStatusBeforeAnyRun) {
    std::vector<std::string> texts = GetParam().arguments;
    std::vector<char *> arguments = argument_vector(&texts);
    // The call ends the child, not this process. The flag selecting is false here, so the exit
    // handler leaves the child's status alone.
    EXPECT_EXIT(controller::select_mode_tag(static_cast<int>(arguments.size()), arguments.data()),
                testing::ExitedWithCode(GetParam().status), GetParam().errors);
}

// The last argument makes each case's name part of its test's name, so names must be unique and
// hold no spaces or punctuation. In UnknownMode, -h stands where a mode belongs and brings the
// usage text with status 1, not help.
INSTANTIATE_TEST_SUITE_P(
    ModeTable, EndingCommandLine,
    testing::Values(
        ending_case{"Help", {"keyremote", "--help"}, 0, "^$"},
        ending_case{"ShortHelp", {"keyremote", "-h"}, 0, "^$"},
        ending_case{"Version", {"keyremote", "--version"}, 0, "^$"},
        ending_case{"NoHost", {"keyremote"}, 1, "^usage:  keyremote ipaddress"},
        ending_case{"HelpWithAMode", {"keyremote", "--help", "tetris"}, 1, "^usage:  keyremote"},
        ending_case{"VersionAndMore", {"keyremote", "--version", "snake", "x"}, 1, "^usage:  "},
        ending_case{"UnknownMode", {"keyremote", "game.example", "-h"}, 1, "^usage:  "}),
    [](const testing::TestParamInfo<ending_case> &info) { return std::string(info.param.name); });

#endif

} // namespace

/*
 * Gives controller::select_mode_tag whole command lines and checks both ways it can go: returning
 * a host and a mode tag, or ending the process with a status and a message. Accepted lines run
 * inside the test process, guarded by a flag and an exit handler that turn an unexpected exit into
 * a failure. Ending lines run in a death test's child process, where the exit can be observed.
 * Both tables build their arguments through argument_vector.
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

// Runs at every normal exit once registered, and acts only when select_mode_tag itself called
// exit. std::_Exit then replaces the status, even a 0, and runs no further handlers.
void fail_if_ended_while_selecting() {
    if (selecting) {
        std::fputs("select_mode_tag ended the process\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

// An argument vector of modifiable strings, as main gets it.
std::vector<char *> argument_vector(std::vector<std::string> *texts) {
    // The pointers lead into the strings of texts, so that vector must outlive the result and must
    // not be changed meanwhile: a string that moves or grows can leave its pointer dangling.
    std::vector<char *> arguments;
    for (std::string &text : *texts) {
        arguments.push_back(text.data());
    }
    return arguments;
}

// One command line that must be accepted, with the tag it must select.
struct accepted_case {
    const char *name;
    std::vector<std::string> arguments;
    const char *mode_tag;
};

class AcceptedCommandLine : public testing::TestWithParam<accepted_case> {};

TEST_P(AcceptedCommandLine, GivesTheHostUnchangedAndTheModeTag) {
    std::vector<std::string> texts = GetParam().arguments;
    std::vector<char *> arguments = argument_vector(&texts);
    // A static is initialised once, so the handler is registered once however many cases run in
    // this process; later cases only check the stored result again.
    static const int guarded = std::atexit(fail_if_ended_while_selecting);
    ASSERT_EQ(guarded, 0);
    // Set for this one call only. Left true, it would make the test program's own normal exit
    // count as a failure.
    selecting = true;
    const controller::run_settings settings =
        controller::select_mode_tag(static_cast<int>(arguments.size()), arguments.data());
    selecting = false;
    EXPECT_EQ(settings.host, arguments[1]); // the argument itself, not a copy
    // Compares the text of the tags, while the host above is compared as a pointer.
    EXPECT_STREQ(settings.mode_tag, GetParam().mode_tag);
}

// The first argument is the program's name, the second the host and the third the mode word.
// Without a third, the blokan tag is expected, even where the host is empty.
const accepted_case ACCEPTED_CASES[] = {
    {"HostAlone", {"keyremote", "192.168.1.20"}, control_link::MODE_TAG_BLOKAN},
    {"Blokan", {"keyremote", "game.example", "blokan"}, control_link::MODE_TAG_BLOKAN},
    {"Snake", {"keyremote", "game.example", "snake"}, control_link::MODE_TAG_SNAKE},
    {"EmptyHost", {"keyremote", ""}, control_link::MODE_TAG_BLOKAN},
    // Only the exact words, alone, ask for help or the version: all else is a
    // host, left to the resolver.
    {"DashX", {"keyremote", "-x"}, control_link::MODE_TAG_BLOKAN},
    {"HelpInCapitals", {"keyremote", "--HELP"}, control_link::MODE_TAG_BLOKAN},
    {"HelpWithOneDash", {"keyremote", "-help"}, control_link::MODE_TAG_BLOKAN},
    {"HelpAndABlank", {"keyremote", "--help "}, control_link::MODE_TAG_BLOKAN},
    {"VersionWithAValue", {"keyremote", "--version=1"}, control_link::MODE_TAG_BLOKAN},
    {"CapitalV", {"keyremote", "-V"}, control_link::MODE_TAG_BLOKAN},
    {"ShortHelpAsHost", {"keyremote", "-h", "snake"}, control_link::MODE_TAG_SNAKE},
    {"VersionAsHost", {"keyremote", "--version", "blokan"}, control_link::MODE_TAG_BLOKAN},
};

INSTANTIATE_TEST_SUITE_P(ModeTable, AcceptedCommandLine, testing::ValuesIn(ACCEPTED_CASES),
                         case_table::case_name());

#if GTEST_HAS_DEATH_TEST

// One command line on which select_mode_tag must not return.
struct ending_case {
    const char *name;
    std::vector<std::string> arguments;
    // 0 where help or the version was asked for, 1 where the usage message is the answer to a
    // wrong command line.
    int status;
    const char *errors; // what standard error must match
};

class EndingCommandLine : public testing::TestWithParam<ending_case> {};

TEST_P(EndingCommandLine, EndsWithItsStatusBeforeAnyRun) {
    std::vector<std::string> texts = GetParam().arguments;
    std::vector<char *> arguments = argument_vector(&texts);
    // The call runs in a child process, and returning from it fails the case as a wrong status
    // does. The flag selecting is false here, so an inherited exit handler leaves the status
    // alone. The pattern is matched against standard error only: "^$" asks for help and the
    // version to write nothing there.
    EXPECT_EXIT(controller::select_mode_tag(static_cast<int>(arguments.size()), arguments.data()),
                testing::ExitedWithCode(GetParam().status), GetParam().errors);
}

// The mode word is compared whole and exactly: a word that starts with one of
// the two and goes on, or differs in case, is no mode.
const ending_case ENDING_CASES[] = {
    {"Help", {"keyremote", "--help"}, 0, "^$"},
    {"ShortHelp", {"keyremote", "-h"}, 0, "^$"},
    {"Version", {"keyremote", "--version"}, 0, "^$"},
    {"NoHost", {"keyremote"}, 1, "^usage:  keyremote ipaddress"},
    {"HelpWithAMode", {"keyremote", "--help", "tetris"}, 1, "^usage:  keyremote"},
    {"VersionAndMore", {"keyremote", "--version", "snake", "x"}, 1, "^usage:  "},
    {"ModeAndMore", {"keyremote", "game.example", "snake", "x"}, 1, "^usage:  "},
    {"UnknownMode", {"keyremote", "game.example", "-h"}, 1, "^usage:  "},
    {"EmptyMode", {"keyremote", "game.example", ""}, 1, "^usage:  "},
    {"Snakes", {"keyremote", "game.example", "snakes"}, 1, "^usage:  "},
    {"Blokans", {"keyremote", "game.example", "blokans"}, 1, "^usage:  "},
    {"SnakeAndABlank", {"keyremote", "game.example", "snake "}, 1, "^usage:  "},
    {"BlokanAndABlank", {"keyremote", "game.example", "blokan "}, 1, "^usage:  "},
    {"BlankAndSnake", {"keyremote", "game.example", " snake"}, 1, "^usage:  "},
    {"SnakeAndALineEnd", {"keyremote", "game.example", "snake\n"}, 1, "^usage:  "},
    {"SnakeBlokan", {"keyremote", "game.example", "snakeblokan"}, 1, "^usage:  "},
    {"BlokanSnake", {"keyremote", "game.example", "blokansnake"}, 1, "^usage:  "},
    {"ShortOfSnake", {"keyremote", "game.example", "snak"}, 1, "^usage:  "},
    {"ShortOfBlokan", {"keyremote", "game.example", "bloka"}, 1, "^usage:  "},
    {"SnakeInCapitals", {"keyremote", "game.example", "SNAKE"}, 1, "^usage:  "},
    {"BlokanCapitalised", {"keyremote", "game.example", "Blokan"}, 1, "^usage:  "},
};

INSTANTIATE_TEST_SUITE_P(ModeTable, EndingCommandLine, testing::ValuesIn(ENDING_CASES),
                         case_table::case_name());

#endif

} // namespace

// The real program with its standard streams on pipes: the command line, the
// errors before the key loop, and keys read from a stream.

#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/program_under_test.hpp"
#include "harness/udp_listener.hpp"

#include "e2e/launched_run.hpp"
#include "shared/case_table.hpp"
#include "version.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

constexpr int QUIET_MS = 300;
constexpr char HELP_LINE[] =
    "Press S to start, use cursor keys to move, Press SPACE to drop, ESC to quit\n";

using datagrams = std::vector<std::string>;

void expect_status_one(const harness::process_result &result) {
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
}

harness::process_result run_program(std::vector<const char *> argv, const std::string &input) {
    return harness::run_process(argv[0], argv.data(), input, harness::run_timeout_ms());
}

// ---- the command line ----

// What a command line that starts no run ends with.
enum class ending { usage_line, help, version };

struct usage_case {
    const char *name;
    std::vector<const char *> arguments; // after the program name; "@" is the address
    ending shown;
};

const usage_case USAGE_CASES[] = {
    {"NoHost", {}, ending::usage_line},
    {"UnknownMode", {"@", "tetris"}, ending::usage_line},
    {"ModeInCapitals", {"@", "SNAKE"}, ending::usage_line},
    {"ModePrefix", {"@", "snak"}, ending::usage_line},
    {"EmptyMode", {"@", ""}, ending::usage_line},
    {"TooManyArguments", {"@", "snake", "extra"}, ending::usage_line},
    {"Help", {"--help"}, ending::help},
    {"ShortHelp", {"-h"}, ending::help},
    {"Version", {"--version"}, ending::version},
    // Not alone, the words ask for nothing: the command line's own rules hold.
    {"HelpWithAnUnknownMode", {"--help", "tetris"}, ending::usage_line},
    {"VersionWithTwoMore", {"--version", "snake", "extra"}, ending::usage_line},
    {"HelpAsTheMode", {"@", "--help"}, ending::usage_line},
    {"ShortHelpTwice", {"-h", "-h"}, ending::usage_line},
};

// The usage line as the program called NAME writes it, alone or FOLLOWED by
// more lines. Windows gives the program the path it was started from as its
// name.
testing::Matcher<std::string> usage_line(const char *name, bool followed) {
    if (harness::program_is_launched()) {
        return testing::MatchesRegex(
            "usage:  [^ ]*keyremote\\.exe ipaddress \\[blokan\\|snake\\] \n" +
            std::string(followed ? ".+" : ""));
    }
    const std::string line = std::string("usage:  ") + name + " ipaddress [blokan|snake] \n";
    if (followed) {
        return testing::StartsWith(line);
    }
    return testing::Eq(line);
}

class UsageLine : public testing::TestWithParam<usage_case> {};

TEST_P(UsageLine, NamesTheProgramAsItWasCalledAndSendsNothing) {
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::string &address = game.address;
    std::vector<const char *> arguments;
    for (const char *argument : GetParam().arguments) {
        arguments.push_back(std::string(argument) == "@" ? address.c_str() : argument);
    }
    const std::vector<const char *> program = harness::program_arguments({});
    const char *name = harness::program_is_launched() ? program[0] : "./called-so";
    std::vector<const char *> argv{name};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    const harness::process_result result =
        harness::run_process(program[0], argv.data(), "", harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    const std::string output = harness::with_native_line_ends(result.output);
    const std::string errors = harness::with_native_line_ends(result.errors);
    switch (GetParam().shown) {
    case ending::usage_line:
        EXPECT_EQ(WEXITSTATUS(result.status), 1);
        EXPECT_EQ(output, "");
        EXPECT_THAT(errors, usage_line(name, false));
        break;
    case ending::help:
        EXPECT_EQ(WEXITSTATUS(result.status), 0);
        EXPECT_EQ(errors, "");
        EXPECT_THAT(output, usage_line(name, true));
        // A few lines on the keys follow it.
        EXPECT_THAT(output, testing::AllOf(
                                testing::HasSubstr("\n  S "), testing::HasSubstr("\n  Left "),
                                testing::HasSubstr("\n  Space "), testing::HasSubstr("\n  Esc ")));
        EXPECT_THAT(output, testing::EndsWith("\n"));
        // After the usage line, which holds the name it was called by.
        EXPECT_LT(harness::widest_line(output.substr(output.find('\n') + 1)), 80u) << output;
        break;
    case ending::version:
        EXPECT_EQ(WEXITSTATUS(result.status), 0);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(output, std::string("keyremote ") + KEYREMOTE_VERSION + "\n");
        break;
    }
    EXPECT_EQ(harness::receive_until_quiet(game.fd, QUIET_MS), datagrams{});
}

INSTANTIATE_TEST_SUITE_P(Piped, UsageLine, testing::ValuesIn(USAGE_CASES), case_table::case_name());

// ---- errors before the key loop ----

TEST(PipedRun, UnresolvableHostIsReportedWithoutLineEndAndNoHelpLine) {
    // A label longer than 63 bytes fails inside the resolver: no query leaves
    // this machine.
    const std::string host = std::string(64, 'a') + ".invalid";
    const harness::process_result result =
        run_program(harness::program_arguments({host.c_str()}), "s\x1b");
    expect_status_one(result);
    EXPECT_EQ(result.errors, "cannot resolve host name " + host);
    EXPECT_EQ(result.output, "");
}

TEST(PipedRun, HelpLineReachesAPipeBeforeTheFirstKey) {
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::string &address = game.address;
    const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
    // Its line end may be CR LF: waited for without it.
    const std::string help_text(HELP_LINE, sizeof HELP_LINE - 2);
    std::string before_keys;
    const harness::process_result result = harness::run_process_after_output(
        argv[0], argv.data(), help_text, "s\x1b", harness::run_timeout_ms(), &before_keys);
    expect_status_one(result);
    EXPECT_EQ(harness::with_native_line_ends(before_keys), HELP_LINE)
        << "not shown until the keys came";
    EXPECT_EQ(harness::with_native_line_ends(result.output), HELP_LINE);
    EXPECT_EQ(harness::receive_until_quiet(game.fd, QUIET_MS), (datagrams{"gTs", "gTq"}));
}

// ---- odd hosts: the message, status 1, nothing started ----

// Each host fails inside this machine's resolver (an empty name, or a label
// longer than 63 bytes), so that no query leaves it. Windows' resolver finds
// an empty name, as this machine.
const std::string LONG_LABEL = "." + std::string(64, 'a');

struct odd_host_case {
    const char *name;
    std::string host;
    const char *native_only = nullptr; // why the Windows build cannot show it
};

const odd_host_case ODD_HOSTS[] = {
    {"Empty", "", e2e::EMPTY_HOST_NAME},
    {"HundredThousandCharacters", std::string(100000, 'a'), e2e::WINE_ARGUMENTS},
    {"FormatDirectives", "%n%s%x%p" + LONG_LABEL},
    {"BytesInvalidInTheLocale", "\xff\xfe\xc3" + LONG_LABEL, e2e::WINE_ARGUMENTS},
    {"LeadingDash", "-h" + LONG_LABEL},
    {"ControlBytes", "\x1b[2J\r" + LONG_LABEL},
};

class OddHost : public testing::TestWithParam<odd_host_case> {};

TEST_P(OddHost, IsReportedAsUnresolvable) {
    if (GetParam().native_only != nullptr) {
        SKIP_UNDER_A_LAUNCHER(GetParam().native_only);
    }
    const std::string &host = GetParam().host;
    const harness::process_result result =
        run_program(harness::program_arguments({host.c_str()}), "s\x1b");
    expect_status_one(result);
    EXPECT_EQ(result.errors, "cannot resolve host name " + host);
    EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(Piped, OddHost, testing::ValuesIn(ODD_HOSTS), case_table::case_name());

// ---- keys from a stream: nothing discarded, the end of input ends the run ----

struct stream_case {
    const char *name;
    const char *mode_argument;
    std::string input;
    datagrams expected;
};

const stream_case STREAM_CASES[] = {
    {"EveryKeyOfTheStreamCounts",
     nullptr,
     "s\x1b[A\x1b[B\x1b[D\x1b[C \x1b",
     {"gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"}},
    {"UnboundBytesBetween", "snake", "xs\r\x1b[15~\x1bOS \n\x1b", {"gSs", "gSm", "gSq"}},
    {"EndOfInputEndsWithoutQuit", nullptr, "s\x1b[A", {"gTs", "gTu"}},
    {"EmptyInput", nullptr, "", {}},
    {"AltKeyThenEsc", nullptr, "\x1bs\x1b", {"gTs", "gTq"}},
    {"LoneEscAtTheEndIsEsc", nullptr, "s\x1b\x1b", {"gTs", "gTq"}},
    {"SequenceCutByTheEndIsNotEsc", nullptr, "s\x1b[", {"gTs"}},
    // Encoded Ctrl+C, Ctrl+\ and Ctrl+Z raise nothing here, as their bytes would not.
    {"EncodedSignalKeysAreOnlyKeys",
     nullptr,
     "s\x1b[99;5u\x1b[92;5u\x1b[122;5u\x1b[27;5;99~ \x1b",
     {"gTs", "gTm", "gTq"}},
};

class StreamedKeys : public testing::TestWithParam<stream_case> {};

TEST_P(StreamedKeys, SendTheirCommandsInOrder) {
    const stream_case &c = GetParam();
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::string &address = game.address;
    const harness::process_result result = run_program(
        c.mode_argument != nullptr ? harness::program_arguments({address.c_str(), c.mode_argument})
                                   : harness::program_arguments({address.c_str()}),
        c.input);
    expect_status_one(result);
    EXPECT_EQ(harness::with_native_line_ends(result.output), HELP_LINE);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(harness::receive_until_quiet(game.fd, QUIET_MS), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Piped, StreamedKeys, testing::ValuesIn(STREAM_CASES),
                         case_table::case_name());

} // namespace

// The real program on a pseudo-terminal, typed at as a player would, with the
// game's side of the wire on a loopback address of each test's own.

#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"
#include "harness/udp_listener.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int STEP_TIMEOUT_MS = 5000;
// How long a key takes under a launcher, whose reads cannot be watched, and
// how long the launched program takes from its help line to its first read.
constexpr int LAUNCHED_SETTLE_MS = 400;
constexpr int LAUNCHED_FIRST_READ_MS = 1500;
constexpr int QUIET_MS = 300;
constexpr char HELP_LINE[] =
    "Press S to start, use cursor keys to move, Press SPACE to drop, ESC to quit";

using datagrams = std::vector<std::string>;

testing::AssertionResult same_mode(const termios &before, const termios &after) {
    if (before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
        before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
        std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << std::hex << "lflag " << before.c_lflag << " became " << after.c_lflag << ", iflag "
           << before.c_iflag << " became " << after.c_iflag;
}

// Wine's console draws the line a character at a time, with blanks as moves.
bool shows_help(const std::string &output) {
    if (harness::program_is_launched()) {
        return harness::printed_characters(output).find(harness::printed_characters(HELP_LINE)) !=
               std::string::npos;
    }
    return output.find(HELP_LINE) != std::string::npos;
}

bool in_key_mode(const termios &mode) {
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
}

class TerminalRun : public testing::Test {
  protected:
    int listener = -1;
    harness::pty_session session;

    // Starts the program for ADDRESS with MODE_ARGUMENT (or none) and waits
    // until it shows its help line and sits in its first read.
    void start(int address_number, const char *mode_argument = nullptr) {
        const std::string address = harness::test_address(address_number);
        listener = harness::bind_listener(address.c_str());
        ASSERT_GE(listener, 0) << "cannot listen on " << address;
        const std::vector<const char *> argv =
            mode_argument != nullptr ? harness::program_arguments({address.c_str(), mode_argument})
                                     : harness::program_arguments({address.c_str()});
        ASSERT_TRUE(harness::start_session(
            &session, argv.data(), harness::program_is_launched() ? LAUNCHED_SETTLE_MS : 0));
        const std::string shown =
            harness::read_output_until(&session, shows_help, harness::run_timeout_ms());
        EXPECT_TRUE(shows_help(shown)) << shown;
        if (harness::program_is_launched()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(LAUNCHED_FIRST_READ_MS));
        } else {
            ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
        }
    }

    void type_and_settle(const std::string &bytes) {
        harness::type_bytes(&session, bytes);
        ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS))
            << "not back in its read after typing " << testing::PrintToString(bytes);
    }

    // Types ESC and expects the program to end with status 1.
    void quit_and_expect_status_one() {
        harness::type_bytes(&session, "\x1b");
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }

    void expect_mode_as_before() {
        EXPECT_TRUE(same_mode(session.mode_at_start, harness::terminal_mode(&session)));
    }

    datagrams received() {
        return harness::receive_until_quiet(listener, QUIET_MS);
    }

    void TearDown() override {
        harness::close_session(&session);
        if (listener >= 0) {
            close(listener);
        }
    }
};

TEST_F(TerminalRun, EscAsFirstKeySendsOneQuitAndRestoresTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    EXPECT_TRUE(in_key_mode(harness::terminal_mode(&session)));
    quit_and_expect_status_one();
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_mode_as_before();
}

// ---- typed sequences: every bound key, and keys that must send nothing ----

struct typed_key {
    std::string bytes;
    // A key split in two arrives as two writes a moment apart.
    bool split_here = false;
};

struct typing_case {
    const char *name;
    int address_number;
    const char *mode_argument;
    std::vector<typed_key> keys; // ESC follows them
    datagrams expected;          // the quit included
};

void PrintTo(const typing_case &c, std::ostream *out) {
    *out << c.name;
}

const datagrams SEVEN_BLOKAN{"gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"};

const typing_case TYPING_CASES[] = {
    {"SevenKeysInOrder",
     3,
     nullptr,
     {{"s"}, {"\x1b[A"}, {"\x1b[B"}, {"\x1b[D"}, {"\x1b[C"}, {" "}},
     SEVEN_BLOKAN},
    {"ApplicationCursorMode",
     4,
     nullptr,
     {{"s"}, {"\x1bOA"}, {"\x1bOB"}, {"\x1bOD"}, {"\x1bOC"}, {" "}},
     SEVEN_BLOKAN},
    {"ModifiersNeverChangeTheKey",
     5,
     nullptr,
     {{"S"},
      {"\x13"},
      {"\x1b[1;5A"},
      {"\x1b[1;2B"},
      {"\x1b[1;3D"},
      {"\x1b[1;6C"},
      {std::string(1, '\0')}},
     {"gTs", "gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"}},
    {"AltAndRxvtKeys",
     6,
     nullptr,
     {{"\x1bs"}, {"\x1b\x1b[A"}, {"\x1b[b"}, {"\x1bOd"}, {"\x1b[c"}, {"\x1b "}},
     {"gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"}},
    {"SnakeMode",
     7,
     "snake",
     {{"s"}, {"\x1b[A"}, {"\x1b[B"}, {"\x1b[D"}, {"\x1b[C"}, {" "}},
     {"gSs", "gSu", "gSd", "gSl", "gSr", "gSm", "gSq"}},
    {"BlokanModeByName", 8, "blokan", {{"s"}, {"\x1b[D"}}, {"gTs", "gTl", "gTq"}},
    {"UnboundKeysSendNothing",
     9,
     nullptr,
     {{"a"},
      {"s"},
      {"\x1b[15~"}, // F5
      {"\x1b[H"},   // Home
      {"\r"},       // Enter
      {"\x1b[A"},
      {"\x1bOS"},        // F4, not S
      {"\x1bO2S"},       // Shift+F4
      {"\x1b[M !!"},     // an old-style mouse report: its blank is not SPACE
      {"\x1b[<0;10;5M"}, // a mouse report
      {"\x1b[[A"},       // a Linux console F1
      {"\x1b[2$"},       // rxvt's Shift+Insert
      {"\t"},            // Tab
      {"7"},             // a digit
      {"\xc3\xa9"},      // a UTF-8 letter
      {"\x1b["},         // cut short by the wait
      {"\x1b[1;"},       // likewise
      {"\x1b[I"},        // focus in
      {" "}},
     {"gTs", "gTu", "gTm", "gTq"}},
    {"EverydayUnboundKeys",
     16,
     nullptr,
     {{"a"}, {"s"}, {"\x1b[15~"}, {"\x1b[H"}, {"\r"}, {"\x1b[A"}, {"x"}, {" "}},
     {"gTs", "gTu", "gTm", "gTq"}},
    {"CursorKeySplitAfterItsEscIsNotEsc",
     10,
     nullptr,
     {{"\x1b", true}, {"[A"}, {"\x1b", true}, {"OB"}},
     {"gTu", "gTd", "gTq"}},
};

class TypedKeys : public TerminalRun, public testing::WithParamInterface<typing_case> {};

TEST_P(TypedKeys, SendExactlyTheBoundCommands) {
    const typing_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.address_number, c.mode_argument));
    for (const typed_key &key : c.keys) {
        if (key.split_here) {
            harness::type_bytes(&session, key.bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        type_and_settle(key.bytes);
    }
    quit_and_expect_status_one();
    EXPECT_EQ(received(), c.expected);
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TypedKeys, testing::ValuesIn(TYPING_CASES),
                         [](const testing::TestParamInfo<typing_case> &info) {
                             return std::string(info.param.name);
                         });

// ---- signals: the terminal is put back and the program dies of the signal ----

struct signal_case {
    const char *name;
    int address_number;
    char typed_key; // 0: the signal is sent, not typed
    int signal_number;
};

void PrintTo(const signal_case &c, std::ostream *out) {
    *out << c.name;
}

const signal_case SIGNAL_CASES[] = {
    {"CtrlC", 11, '\x03', SIGINT},
    {"CtrlBackslash", 12, '\x1c', SIGQUIT},
    {"Terminate", 13, 0, SIGTERM},
    {"HangUp", 14, 0, SIGHUP},
};

class EndingSignals : public TerminalRun, public testing::WithParamInterface<signal_case> {};

TEST_P(EndingSignals, RestoreTheTerminalAndEndByTheSignal) {
    const signal_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.address_number));
    if (c.typed_key != 0) {
        harness::type_signal_key(&session, c.typed_key);
    } else {
        kill(session.program, c.signal_number);
    }
    const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(received(), datagrams{});
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, EndingSignals, testing::ValuesIn(SIGNAL_CASES),
                         [](const testing::TestParamInfo<signal_case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(TerminalRun, CtrlZRestoresTheTerminalAndResumingTakesKeysAgain) {
    ASSERT_NO_FATAL_FAILURE(start(15));
    harness::type_signal_key(&session, '\x1a');
    ASSERT_TRUE(harness::wait_until_stopped(&session, STEP_TIMEOUT_MS));
    expect_mode_as_before();

    kill(session.program, SIGCONT);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    EXPECT_TRUE(in_key_mode(harness::terminal_mode(&session)));
    type_and_settle("s");
    quit_and_expect_status_one();
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
}

} // namespace

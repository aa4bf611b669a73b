// Every key as it was typed: a key that sends nothing (a letter with no
// command, Alt with a letter that could open a string) never takes the keys
// after it with it, on a pipe, on a terminal that answers and on one that
// never does; and no key is lost at the edges of the run, neither the first
// one typed once the help line shows nor the one after a broken character.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "e2e/traced_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/udp_listener.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using harness::terminal_answers;
using std::chrono::milliseconds;

constexpr terminal_answers EVERY_QUESTION = terminal_answers::every_question;
constexpr terminal_answers SILENT = terminal_answers::nothing;

// Sooner after the key before than any wait of the clock's: what follows
// comes while that key may still be open.
constexpr int FAST_TYPING_MS = 20;

class KeysAsTyped : public e2e::TerminalRun {
  protected:
    void SetUp() override {
        SKIP_UNDER_A_LAUNCHER("the terminal exchange is checked on the native program");
    }

    // Types each piece once the program has read the one before, FAST_TYPING_MS
    // later: each arrives in a read of its own, before the key before it may
    // have been decided.
    void type_fast(const std::vector<std::string> &pieces) {
        for (const std::string &piece : pieces) {
            harness::type_bytes(&session, piece);
            ASSERT_TRUE(harness::wait_until_taken(&session, STEP_TIMEOUT_MS))
                << "not read: " << testing::PrintToString(piece);
            std::this_thread::sleep_for(milliseconds(FAST_TYPING_MS));
        }
    }
};

// ---- keys that send nothing, followed by keys that send ----

struct neighbours_case {
    const char *name;
    std::vector<std::string> pieces; // as typed, in order
    datagrams expected;              // before the Esc's quit
};

const neighbours_case NEIGHBOURS_CASES[] = {
    // A letter without a command, as the others below are.
    {"LowerCaseX", {"x", " ", "\x1b[A"}, {"gTm", "gTu"}},
    {"CapitalX", {"X", " ", "\x1b[A"}, {"gTm", "gTu"}},
    {"CapitalP", {"P", " ", "\x1b[A"}, {"gTm", "gTu"}},
    {"RightBracket", {"]", "s", "\x1b[B"}, {"gTs", "gTd"}},
    {"Caret", {"^", " ", "\x1b[D"}, {"gTm", "gTl"}},
    {"Underscore", {"_", "s", "\x1b[C"}, {"gTs", "gTr"}},
    // Alt with the key of a string's introducer, cut by an ESC that is no
    // string's end: Alt and that key, then the keys after it.
    {"AltShiftP", {"\x1bP", " ", "\x1b[A"}, {"gTm", "gTu"}},
    {"AltShiftX", {"\x1bX", "s", "\x1b[A"}, {"gTs", "gTu"}},
    {"AltRightBracket", {"\x1b]", " ", "\x1b[B"}, {"gTm", "gTd"}},
    {"AltCaret", {"\x1b^", "s", "\x1b[D"}, {"gTs", "gTl"}},
    {"AltUnderscore", {"\x1b_", " ", "\x1b[C"}, {"gTm", "gTr"}},
    // A whole string, with its end, is one reply: the key after it counts.
    {"WholeStringThenKey", {"\x1bP>|tmux 3.3a\x1b\\", " "}, {"gTm"}},
};

// Where the keys come from.
enum class carrier { pipe, answering_terminal, silent_terminal };

struct carrier_row {
    const char *name;
    carrier kind;
};

const carrier_row CARRIERS[] = {
    {"Pipe", carrier::pipe},
    {"AnsweringTerminal", carrier::answering_terminal},
    {"SilentTerminal", carrier::silent_terminal},
};

class NeighbourKeys : public KeysAsTyped,
                      public testing::WithParamInterface<std::tuple<neighbours_case, carrier_row>> {
  protected:
    void SetUp() override {
        // A pipe is read the same way under Wine.
        if (std::get<1>(GetParam()).kind != carrier::pipe) {
            KeysAsTyped::SetUp();
        }
    }
};

// On a pipe the keys come in one stream; on a terminal each in a read of its
// own, fast, and where the terminal answers, its answers are late: nothing
// decides the key that sends nothing before the keys after it are there.
TEST_P(NeighbourKeys, AreSentAsTyped) {
    const neighbours_case &c = std::get<0>(GetParam());
    const carrier kind = std::get<1>(GetParam()).kind;
    datagrams expected = c.expected;
    expected.push_back("gTq");
    if (kind == carrier::pipe) {
        const harness::own_address game;
        ASSERT_GE(game.fd, 0) << "no free test address";
        std::string input;
        for (const std::string &piece : c.pieces) {
            input += piece;
        }
        const std::vector<const char *> argv = harness::program_arguments({game.address.c_str()});
        const harness::process_result result =
            harness::run_process(argv[0], argv.data(), input + "\x1b", harness::run_timeout_ms());
        ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
        EXPECT_EQ(WEXITSTATUS(result.status), 1);
        EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS), expected);
        return;
    }
    const bool answering = kind == carrier::answering_terminal;
    ASSERT_NO_FATAL_FAILURE(start_on(answering ? EVERY_QUESTION : SILENT));
    wait_past_start_up_question();
    if (answering) {
        harness::hold_answers(&session);
    }
    ASSERT_NO_FATAL_FAILURE(type_fast(c.pieces));
    if (answering) {
        harness::release_answers(&session);
    }
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    harness::type_bytes(&session, "\x1b");
    ASSERT_NO_FATAL_FAILURE(expect_end(0));
    EXPECT_EQ(received(), expected);
    expect_mode_as_before();
}

std::string
neighbours_name(const testing::TestParamInfo<std::tuple<neighbours_case, carrier_row>> &info) {
    return std::string(std::get<0>(info.param).name) + "On" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Typed, NeighbourKeys,
                         testing::Combine(testing::ValuesIn(NEIGHBOURS_CASES),
                                          testing::ValuesIn(CARRIERS)),
                         neighbours_name);

// ---- a broken character, then a key ----

// Longer than a terminal takes between two bytes of one character, shorter
// than the clock's wait.
constexpr int AFTER_THE_BYTE_MS = 50;
// Later than the program waits for an answer.
constexpr int LATE_MS = 700;

struct broken_character_case {
    const char *name;
    std::string bytes;
    terminal_answers kind;
    int delay_ms; // before the terminal answers each question
};

const broken_character_case BROKEN_CHARACTER_CASES[] = {
    // é from a terminal set to Latin-1: a lead byte of UTF-8 with nothing after it.
    {"Latin1ByteOnASilentTerminal", "\xe9", SILENT, 0},
    {"Latin1ByteWhereAnswersAreLate", "\xe9", EVERY_QUESTION, LATE_MS},
    // The first two bytes of € alone.
    {"CutCharacterOnASilentTerminal", "\xe2\x82", SILENT, 0},
    {"CutCharacterWhereAnswersAreLate", "\xe2\x82", EVERY_QUESTION, LATE_MS},
};

class BrokenCharacter : public KeysAsTyped,
                        public testing::WithParamInterface<broken_character_case> {};

TEST_P(BrokenCharacter, LeavesTheKeyAfterItWhole) {
    const broken_character_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind, c.delay_ms));
    wait_past_start_up_question();
    harness::type_bytes(&session, c.bytes);
    std::this_thread::sleep_for(milliseconds(AFTER_THE_BYTE_MS));
    harness::type_bytes(&session, "\x1b[D");
    ASSERT_TRUE(harness::wait_for_answers(&session, STEP_TIMEOUT_MS));
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    harness::type_bytes(&session, "\x1b");
    ASSERT_NO_FATAL_FAILURE(expect_end(0));
    EXPECT_EQ(received(), (datagrams{"gTl", "gTq"}));
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Typed, BrokenCharacter, testing::ValuesIn(BROKEN_CHARACTER_CASES),
                         case_table::case_name());

// ---- the first key, typed the moment the help line shows ----

// What each change of the terminal's mode costs the slowed program: the gap
// between its help line and its first read grows wide enough that a key
// typed at the help line lands there, wherever the help line falls.
constexpr char SLOW_TERMINAL_CALLS[] = "inject=ioctl:delay_enter=300000";

TEST_F(KeysAsTyped, KeyTypedOnceTheHelpLineShowsIsRead) {
    if (!e2e::strace_can_trace()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    ASSERT_NO_FATAL_FAILURE(listen());
    // -D: the traced process is the one the harness started, whose reads it watches.
    const char *const argv[] = {"strace",
                                "-D",
                                "-o",
                                "/dev/null",
                                "-E",
                                "ASAN_OPTIONS=detect_leaks=0",
                                "-e",
                                SLOW_TERMINAL_CALLS,
                                harness::program_path(),
                                address.c_str(),
                                nullptr};
    ASSERT_TRUE(harness::start_session(&session, argv));
    harness::answer_as(&session, EVERY_QUESTION);
    const std::string shown =
        harness::read_output_until(&session, e2e::shows_help, harness::run_timeout_ms());
    ASSERT_TRUE(e2e::shows_help(shown)) << shown;
    harness::type_bytes(&session, "s");
    ASSERT_TRUE(harness::wait_for_answers(&session, harness::run_timeout_ms()));
    ASSERT_TRUE(harness::wait_until_reading(&session, harness::run_timeout_ms()));
    harness::type_bytes(&session, "\x1b");
    const int status = harness::wait_for_end(&session, harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
    // The key was read as a key, never echoed as a line's text.
    harness::read_output(&session, 50);
    const std::string &transcript = session.transcript;
    const std::size_t help_end = transcript.find(e2e::HELP_LINE) + std::strlen(e2e::HELP_LINE);
    EXPECT_EQ(transcript.find('s', help_end), std::string::npos)
        << testing::PrintToString(transcript.substr(help_end));
}

} // namespace

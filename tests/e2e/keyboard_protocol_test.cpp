// The program on a pseudo-terminal that plays a terminal of today: one that
// speaks the kitty keyboard protocol, one that answers only the device
// attributes question (tmux, screen, the Linux console, xterm, whose
// modifyOtherKeys forms arrive all the same), and one that answers nothing.
// What the program asks and switches on that terminal is read back from what
// it wrote there.

#include "e2e/case_name.hpp"
#include "e2e/terminal_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using harness::terminal_answers;

constexpr terminal_answers KITTY = terminal_answers::keyboard_protocol;
constexpr terminal_answers ATTRIBUTES_ONLY = terminal_answers::device_attributes;
constexpr terminal_answers SILENT = terminal_answers::nothing;

// Later than the program waits for an answer at start-up.
constexpr int LATE_MS = 700;

// What the program wrote to the terminal about its keyboard, in order.
using exchange = std::vector<std::string>;

exchange keyboard_exchange(const std::string &written) {
    static const struct {
        const char *bytes;
        const char *name;
    } SEQUENCES[] = {
        {"\x1b[?u", "flags?"},
        {"\x1b[c", "attributes?"},
        {"\x1b[>1u", "push"},
        {"\x1b[<u", "pop"},
    };
    exchange seen;
    for (std::size_t at = 0; at < written.size(); ++at) {
        for (const auto &sequence : SEQUENCES) {
            if (written.compare(at, std::strlen(sequence.bytes), sequence.bytes) == 0) {
                seen.push_back(sequence.name);
            }
        }
    }
    return seen;
}

const exchange ASKED{"flags?", "attributes?"};
const exchange PUSHED{"flags?", "attributes?", "push"};
const exchange PUSHED_AND_POPPED{"flags?", "attributes?", "push", "pop"};

class KeyboardProtocolRun : public e2e::TerminalRun {
  protected:
    void SetUp() override {
        if (harness::program_is_launched()) {
            GTEST_SKIP() << "the terminal exchange is checked on the native program";
        }
    }

    void start_on(terminal_answers kind, int address_number, int delay_ms = 0) {
        answers = kind;
        answer_delay_ms = delay_ms;
        ASSERT_NO_FATAL_FAILURE(start(address_number));
    }

    // What the program has written about the keyboard so far.
    exchange written_exchange() {
        harness::read_output(&session, 50);
        return keyboard_exchange(session.transcript);
    }

    void type_keys(const std::vector<std::string> &keys) {
        for (const std::string &key : keys) {
            ASSERT_NO_FATAL_FAILURE(type_and_settle(key));
        }
    }

    // Types BYTES, which end the run, and expects status 1 or death by SIGNAL.
    void end_with(const std::string &bytes, int signal_number) {
        harness::type_bytes(&session, bytes);
        expect_end(signal_number);
    }

    // Status 1, or death by SIGNAL_NUMBER when it is not 0.
    void expect_end(int signal_number) {
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        if (signal_number == 0) {
            ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 1);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
            EXPECT_EQ(WTERMSIG(status), signal_number);
        }
    }
};

// What the program writes at start-up on a terminal that answers at once.
exchange set_up_on(terminal_answers kind) {
    return kind == KITTY ? PUSHED : ASKED;
}

// Esc as each terminal sends it once the program has set it up.
std::string esc_for(const exchange &at_start) {
    return at_start == PUSHED ? "\x1b[27u" : "\x1b";
}

// The exchange once the program has put the keyboard back: a push is popped.
exchange popped(const exchange &at_start) {
    return at_start == PUSHED ? PUSHED_AND_POPPED : at_start;
}

// ---- the start-up question, on each kind of terminal ----

struct start_up_case {
    const char *name;
    int address_number;
    terminal_answers kind;
    int delay_ms;      // before the terminal answers
    exchange at_start; // what the program wrote once in its first read
};

void PrintTo(const start_up_case &c, std::ostream *out) {
    *out << c.name;
}

const start_up_case START_UP_CASES[] = {
    {"KittyProtocolIsPushed", 100, KITTY, 0, PUSHED},
    {"DeviceAttributesOnlyKeepTheWait", 101, ATTRIBUTES_ONLY, 0, ASKED},
    {"NoAnswerKeepsTheWait", 102, SILENT, 0, ASKED},
    // The answers come after the program has stopped waiting for them: they
    // are replies, never keys.
    {"LateKittyAnswerIsNoKey", 103, KITTY, LATE_MS, ASKED},
    {"LateAttributesAnswerIsNoKey", 104, ATTRIBUTES_ONLY, LATE_MS, ASKED},
};

class StartUpQuestion : public KeyboardProtocolRun,
                        public testing::WithParamInterface<start_up_case> {};

TEST_P(StartUpQuestion, AskedOnceAndPoppedAtTheEnd) {
    const start_up_case &c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind, c.address_number, c.delay_ms));
    // A terminal that never answers holds up the first read only briefly.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(c.delay_ms + 2000));
    EXPECT_EQ(written_exchange(), c.at_start);
    ASSERT_NO_FATAL_FAILURE(type_keys({"s", " "}));
    ASSERT_NO_FATAL_FAILURE(end_with(esc_for(c.at_start), 0));
    EXPECT_EQ(received(), (datagrams{"gTs", "gTm", "gTq"}));
    expect_mode_as_before();
    EXPECT_EQ(written_exchange(), popped(c.at_start));
}

INSTANTIATE_TEST_SUITE_P(Terminal, StartUpQuestion, testing::ValuesIn(START_UP_CASES),
                         e2e::case_name());

// The question goes to the terminal, where the answer comes from: standard
// output may be a file that a script reads.
TEST_F(KeyboardProtocolRun, QuestionNeverGoesToStandardOutput) {
    ASSERT_NO_FATAL_FAILURE(listen_on(105));
    const std::string output_file =
        testing::TempDir() + "keyremote-output-" + std::to_string(getpid());
    const std::vector<const char *> argv = {"/bin/sh",
                                            "-c",
                                            "exec \"$0\" \"$1\" >\"$2\"",
                                            harness::program_path(),
                                            address.c_str(),
                                            output_file.c_str(),
                                            nullptr};
    ASSERT_TRUE(harness::start_session(&session, argv.data()));
    harness::answer_as(&session, KITTY);
    harness::read_output_until(
        &session,
        [this](const std::string &) { return harness::start_up_question_settled(&session); },
        STEP_TIMEOUT_MS);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    EXPECT_EQ(written_exchange(), PUSHED);
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b[27u", 0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    EXPECT_EQ(written_exchange(), PUSHED_AND_POPPED);
    std::ifstream written(output_file);
    const std::string output{std::istreambuf_iterator<char>(written),
                             std::istreambuf_iterator<char>()};
    std::remove(output_file.c_str());
    EXPECT_EQ(output, std::string(e2e::HELP_LINE) + "\n");
}

// ---- keys in their protocol forms ----

struct protocol_keys_case {
    const char *name;
    int address_number;
    terminal_answers kind;
    std::vector<std::string> keys;
    std::string ending; // the Esc that ends the run
    datagrams expected; // the quit included
};

void PrintTo(const protocol_keys_case &c, std::ostream *out) {
    *out << c.name;
}

const protocol_keys_case PROTOCOL_KEYS_CASES[] = {
    {"KittyForms",
     106,
     KITTY,
     {
         "\x1b[115u",     // s
         "\x1b[83;2u",    // Shift+S
         "\x1b[115;5u",   // Ctrl+S
         "\x1b[115;1:2u", // s held: a repeat is a key-down
         "\x1b[32u",      // Space
         "\x1b[32;69u",   // Ctrl+Space with Caps Lock: lock bits change nothing
         "\x1b[A",        // cursor keys keep their legacy form
         "\x1b[1;5B",
         "\x1b[1;1:2D",
         "\x1b[1;2C",
         "\x1b[57419u", // the keypad's Up, Down, Left, Right
         "\x1b[57420u",
         "\x1b[57417u",
         "\x1b[57418u",
     },
     "\x1b[27u",
     {"gTs", "gTs", "gTs", "gTs", "gTm", "gTm", "gTu", "gTd", "gTl", "gTr", "gTu", "gTd", "gTl",
      "gTr", "gTq"}},
    {"ModifyOtherKeysForms",
     107,
     ATTRIBUTES_ONLY,
     {
         "\x1b[27;5;115~", // Ctrl+S
         "\x1b[27;2;83~",  // Shift+S
         "\x1b[27;5;32~",  // Ctrl+Space
         "\x1b[115;5u",    // formatOtherKeys: Ctrl+S
     },
     "\x1b[27;5;27~", // Ctrl+Esc
     {"gTs", "gTs", "gTm", "gTs", "gTq"}},
    {"ReleasesRepliesStringsAndPastesSendNothing",
     108,
     KITTY,
     {
         "\x1b[115;1:3u",                          // S released
         "\x1b[32;1:3u",                           // Space released
         "\x1b[1;1:3A",                            // Up released
         "\x1b[27;1:3u",                           // Esc released
         "\x1b[?1;2c",                             // a device-attributes reply
         "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", // xterm's, longer than any key
         "\x1b[?1u",                               // a keyboard-protocol reply
         "\x1b[12;40R",                            // a cursor report
         "\x1bP>|tmux 3.3a\x1b\\",                 // a version reply
         "\x1b]11;rgb:0000/0000/0000\x07",         // a colour reply
         "\x1b[200~s \x1b[A\x1b[201~",             // a paste
         "\x1b[200~"
         "start the game, then drop: s s s s s s s s"
         "\x1b[201~", // a long one
         "\x1b[99u",  // c, without Ctrl
         "\x1b[13u",  // Enter
     },
     "\x1b[27u",
     {"gTq"}},
};

class ProtocolKeys : public KeyboardProtocolRun,
                     public testing::WithParamInterface<protocol_keys_case> {};

TEST_P(ProtocolKeys, SendTheBoundCommands) {
    const protocol_keys_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind, c.address_number));
    ASSERT_NO_FATAL_FAILURE(type_keys(c.keys));
    ASSERT_NO_FATAL_FAILURE(end_with(c.ending, 0));
    EXPECT_EQ(received(), c.expected);
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, ProtocolKeys, testing::ValuesIn(PROTOCOL_KEYS_CASES),
                         e2e::case_name());

// ---- every way out puts the keyboard back ----

struct way_out_case {
    const char *name;
    int address_number;
    terminal_answers kind;
    std::string typed; // empty: the signal is sent, not typed
    int signal_number; // 0: the run ends with status 1 after its "q"
};

void PrintTo(const way_out_case &c, std::ostream *out) {
    *out << c.name;
}

const way_out_case WAY_OUT_CASES[] = {
    {"KittyEsc", 109, KITTY, "\x1b[27u", 0},
    {"ModifyOtherKeysEsc", 110, ATTRIBUTES_ONLY, "\x1b[27;5;27~", 0},
    {"KittyCtrlC", 111, KITTY, "\x1b[99;5u", SIGINT},
    {"ModifyOtherKeysCtrlC", 112, ATTRIBUTES_ONLY, "\x1b[27;5;99~", SIGINT},
    {"KittyCtrlCWithCapsLock", 113, KITTY, "\x1b[99;69u", SIGINT},
    {"KittyCtrlBackslash", 114, KITTY, "\x1b[92;5u", SIGQUIT},
    {"KittyTerminate", 115, KITTY, "", SIGTERM},
    {"KittyHangUp", 116, KITTY, "", SIGHUP},
};

class WaysOut : public KeyboardProtocolRun, public testing::WithParamInterface<way_out_case> {};

TEST_P(WaysOut, PopTheModeAndPutTheTerminalBack) {
    const way_out_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind, c.address_number));
    const exchange at_start = written_exchange();
    EXPECT_EQ(at_start, set_up_on(c.kind));
    if (c.typed.empty()) {
        kill(session.program, c.signal_number);
        ASSERT_NO_FATAL_FAILURE(expect_end(c.signal_number));
    } else {
        ASSERT_NO_FATAL_FAILURE(end_with(c.typed, c.signal_number));
    }
    EXPECT_EQ(received(), c.signal_number == 0 ? datagrams{"gTq"} : datagrams{});
    expect_mode_as_before();
    EXPECT_EQ(written_exchange(), popped(at_start));
}

INSTANTIATE_TEST_SUITE_P(Terminal, WaysOut, testing::ValuesIn(WAY_OUT_CASES), e2e::case_name());

// ---- Ctrl-Z: popped while stopped, pushed again after fg ----

struct suspend_case {
    const char *name;
    int address_number;
    terminal_answers kind;
    std::string ctrl_z;
    std::vector<char> told; // to the shell, each once the job has stopped
    exchange at_end;
};

void PrintTo(const suspend_case &c, std::ostream *out) {
    *out << c.name;
}

const suspend_case SUSPEND_CASES[] = {
    {"KittyCtrlZThenFg",
     117,
     KITTY,
     "\x1b[122;5u",
     {harness::JOB_TO_FOREGROUND},
     {"flags?", "attributes?", "push", "pop", "push", "pop"}},
    // Continued in the background it leaves the keyboard to the shell until
    // fg, where its read stops it again.
    {"ModifyOtherKeysCtrlZThenBgThenFg",
     118,
     ATTRIBUTES_ONLY,
     "\x1b[27;5;122~",
     {harness::JOB_TO_BACKGROUND, harness::JOB_TO_FOREGROUND},
     ASKED},
    {"KittyCtrlZThenBgThenKill",
     119,
     KITTY,
     "\x1b[122;5u",
     {harness::JOB_TO_BACKGROUND, harness::JOB_TERMINATED},
     PUSHED_AND_POPPED},
};

class Suspend : public KeyboardProtocolRun, public testing::WithParamInterface<suspend_case> {};

TEST_P(Suspend, LeavesTheKeyboardAsItWasWhileStopped) {
    const suspend_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind, c.address_number));
    const exchange at_start = written_exchange();
    EXPECT_EQ(at_start, set_up_on(c.kind));
    harness::type_bytes(&session, c.ctrl_z);
    for (const char command : c.told) {
        ASSERT_TRUE(harness::wait_until_stopped(&session, STEP_TIMEOUT_MS));
        expect_mode_as_before();
        EXPECT_EQ(written_exchange(), popped(at_start));
        harness::tell_shell(&session, command);
        if (command == harness::JOB_TO_BACKGROUND) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (c.told.back() == harness::JOB_TERMINATED) {
        ASSERT_NO_FATAL_FAILURE(expect_end(SIGTERM));
        EXPECT_EQ(received(), datagrams{});
    } else {
        ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
        ASSERT_NO_FATAL_FAILURE(type_keys({"s"}));
        ASSERT_NO_FATAL_FAILURE(end_with(esc_for(at_start), 0));
        EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    }
    expect_mode_as_before();
    EXPECT_EQ(written_exchange(), c.at_end);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Suspend, testing::ValuesIn(SUSPEND_CASES), e2e::case_name());

// An answer that came late never turns the protocol on, not even when key mode
// is taken again after a stop.
TEST_F(KeyboardProtocolRun, LateKittyAnswerIsNotPushedAfterCtrlZ) {
    ASSERT_NO_FATAL_FAILURE(start_on(KITTY, 129, LATE_MS));
    harness::type_bytes(&session, "\x1a");
    ASSERT_TRUE(harness::wait_until_stopped(&session, STEP_TIMEOUT_MS));
    harness::tell_shell(&session, harness::JOB_TO_FOREGROUND);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    EXPECT_EQ(written_exchange(), ASKED);
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_mode_as_before();
    EXPECT_EQ(written_exchange(), ASKED);
}

} // namespace

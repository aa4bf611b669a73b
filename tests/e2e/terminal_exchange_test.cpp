// The program on a pseudo-terminal that plays a terminal of today: one that
// answers every question (xterm, kitty, foot), one that answers only what it
// is (tmux, screen), and one that answers nothing. What the program asks and
// switches on that terminal is read back from what it wrote there; a slow
// link is played by holding the terminal's answers back.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using harness::terminal_answers;

constexpr terminal_answers EVERY_QUESTION = terminal_answers::every_question;
constexpr terminal_answers ATTRIBUTES_ONLY = terminal_answers::device_attributes;
constexpr terminal_answers SILENT = terminal_answers::nothing;

// Later than the program waits for an answer at start-up.
constexpr int LATE_MS = 700;
// Longer than any wait of the clock's: what comes after it was decided by
// the terminal's answer, not by the time.
constexpr int SLOW_LINK_MS = 300;

// What the program wrote to the terminal about its input, in order.
using exchange = std::vector<std::string>;

exchange input_exchange(const std::string &written) {
    static const struct {
        const char *bytes;
        const char *name;
    } SEQUENCES[] = {
        {"\x1b[c", "attributes?"},    {"\x1b[?2004$p", "paste?"}, {"\x1b[?2004h", "paste on"},
        {"\x1b[?2004l", "paste off"}, {"\x1b[?u", "flags?"},      {"\x1b[>", "push"},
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

const exchange PASTE_ON{"paste?", "attributes?", "paste on"};
const exchange PASTE_ON_AND_OFF{"paste?", "attributes?", "paste on", "paste off"};

// The exchange once the program has put the terminal back: bracketed paste
// goes on at once on every terminal, and off again where the terminal
// reported it off or did not report it (tmux, screen, mosh answer only the
// device attributes): a shell has it off while it runs a command.
const exchange &PUT_BACK = PASTE_ON_AND_OFF;

// The exchange without the questions that decided keys: those come and go.
exchange without_later_questions(exchange seen) {
    for (std::size_t at = 2; at < seen.size();) {
        if (seen[at] == "attributes?") {
            seen.erase(seen.begin() + static_cast<long>(at));
        } else {
            ++at;
        }
    }
    return seen;
}

class TerminalExchange : public e2e::TerminalRun {
  protected:
    void SetUp() override {
        SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_EXCHANGE);
    }

    // Starts the program on a terminal that answers as KIND says, and checks
    // what it set the terminal up with.
    void start_set_up(terminal_answers kind) {
        ASSERT_NO_FATAL_FAILURE(start_on(kind));
        EXPECT_EQ(written_exchange(), PASTE_ON);
    }

    // What the program has written about its input so far.
    exchange written_exchange() {
        harness::read_output(&session, 50);
        return input_exchange(session.transcript);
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

    // Waits until the program has asked the terminal what it is COUNT times.
    void wait_for_questions(int count) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
        while (harness::questions_asked(&session) < count &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(harness::questions_asked(&session), count);
    }
};

// ---- the start-up question, on each kind of terminal ----

struct start_up_case {
    const char *name;
    terminal_answers kind;
    int delay_ms; // before the terminal answers
};

const start_up_case START_UP_CASES[] = {
    {"EveryQuestionAnswered", EVERY_QUESTION, 0},
    {"AttributesOnly", ATTRIBUTES_ONLY, 0},
    {"NoAnswer", SILENT, 0},
    // The answers come while keys are being read: they are replies, never
    // keys, and the paste mode is put back as they report it.
    {"LateAnswersAreNoKeys", EVERY_QUESTION, LATE_MS},
    {"LateAttributesAreNoKey", ATTRIBUTES_ONLY, LATE_MS},
};

class StartUpQuestion : public TerminalExchange,
                        public testing::WithParamInterface<start_up_case> {};

TEST_P(StartUpQuestion, AskedOnceAndPutBackAtTheEnd) {
    const start_up_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind, c.delay_ms));
    EXPECT_EQ(written_exchange(), PASTE_ON);
    ASSERT_NO_FATAL_FAILURE(type_keys({"s", " "}));
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    EXPECT_EQ(received(), (datagrams{"gTs", "gTm", "gTq"}));
    expect_mode_as_before();
    // The keyboard is never switched to another protocol.
    EXPECT_EQ(without_later_questions(written_exchange()), PUT_BACK);
}

INSTANTIATE_TEST_SUITE_P(Terminal, StartUpQuestion, testing::ValuesIn(START_UP_CASES),
                         case_table::case_name());

// The questions go to the terminal, where the answers come from: standard
// output may be a file that a script reads.
TEST_F(TerminalExchange, QuestionsNeverGoToStandardOutput) {
    ASSERT_NO_FATAL_FAILURE(listen());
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
    // The help line goes to the file: only the exchange shows on the terminal.
    harness::answer_as(&session, EVERY_QUESTION);
    harness::read_output_until(
        &session,
        [this](const std::string &) { return harness::start_up_question_settled(&session); },
        STEP_TIMEOUT_MS);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    EXPECT_EQ(written_exchange(), PASTE_ON);
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    std::ifstream written(output_file);
    const std::string output{std::istreambuf_iterator<char>(written),
                             std::istreambuf_iterator<char>()};
    std::remove(output_file.c_str());
    EXPECT_EQ(output, std::string(e2e::HELP_LINE) + "\n");
}

// ---- keys in every form a terminal may send ----

struct terminal_keys_case {
    const char *name;
    terminal_answers kind;
    std::vector<std::string> keys;
    std::string ending; // the Esc that ends the run
    datagrams expected; // the quit included
};

const terminal_keys_case TERMINAL_KEYS_CASES[] = {
    // Left on by another program: every protocol form is still read.
    {"KittyForms",
     EVERY_QUESTION,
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
     ATTRIBUTES_ONLY,
     {
         "\x1b[27;5;115~", // Ctrl+S
         "\x1b[27;2;83~",  // Shift+S
         "\x1b[27;5;32~",  // Ctrl+Space
         "\x1b[115;5u",    // formatOtherKeys: Ctrl+S
     },
     "\x1b[27;5;27~", // Ctrl+Esc
     {"gTs", "gTs", "gTm", "gTs", "gTq"}},
    {"ParameterisedAndEightBitForms",
     EVERY_QUESTION,
     {
         "\x1bO1;2S", // Shift+F4 in VTE's encoding: not S
         "\x1bO1;2A", // Shift+Up in mlterm's
         "\x9b"
         "1;2S", // Shift+F4 with an 8-bit CSI: not S
         "\x8f"
         "B", // Down with an 8-bit SS3
     },
     "\x1b",
     {"gTu", "gTd", "gTq"}},
    {"Win32InputMode",
     ATTRIBUTES_ONLY,
     {
         "\x1b[16;42;0;1;16;1_",  // Shift down: no key of its own
         "\x1b[83;31;83;1;16;1_", // S with Shift
         "\x1b[83;31;83;0;16;1_", // S up
         "\x1b[16;42;0;0;0;1_",   // Shift up
         "\x1b[38;72;0;1;0;1_",   // Up
         "\x1b[32;57;32;1;0;1_",  // Space
         "\x1b[112;59;0;1;0;1_",  // F1
         // Shift and S in one write, as a console delivers them: S is not
         // lost to a flush after Shift.
         "\x1b[16;42;0;1;16;1_\x1b[83;31;83;1;16;1_",
     },
     "\x1b[27;1;27;1;0;1_",
     {"gTs", "gTu", "gTm", "gTs", "gTq"}},
    {"ReleasesRepliesStringsAndPastesSendNothing",
     EVERY_QUESTION,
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
         "see the sources, then drop: s s s s s s s s"
         "\x1b[201~", // a long one
         "\x1b[99u",  // c, without Ctrl
         "\x1b[13u",  // Enter
     },
     "\x1b[27u",
     {"gTq"}},
};

class TerminalKeys : public TerminalExchange,
                     public testing::WithParamInterface<terminal_keys_case> {};

TEST_P(TerminalKeys, SendTheBoundCommands) {
    const terminal_keys_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind));
    ASSERT_NO_FATAL_FAILURE(type_keys(c.keys));
    ASSERT_NO_FATAL_FAILURE(end_with(c.ending, 0));
    EXPECT_EQ(received(), c.expected);
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalKeys, testing::ValuesIn(TERMINAL_KEYS_CASES),
                         case_table::case_name());

// ---- a slow link: the terminal's answer decides, however late it comes ----

struct slow_link_case {
    const char *name;
    std::string first;  // typed, then the program asks what comes next
    std::string second; // typed SLOW_LINK_MS later, before the answer
    datagrams expected; // before the Esc that ends the run
    bool asks = true;   // a paste asks nothing: only its end ends it
};

const slow_link_case SLOW_LINK_CASES[] = {
    {"CursorKeySplitAfterItsEsc", "\x1b", "[A", {"gTu"}},
    {"F4SplitBeforeItsFinal", "\x1bO", "S", {}},
    {"ModifiedKeySplitInItsParameters", "\x1b[1;", "5D", {"gTl"}},
    {"PasteThatStalls", "\x1b[200~see the", " sources\x1b[201~", {}, false},
};

class SlowLink : public TerminalExchange, public testing::WithParamInterface<slow_link_case> {};

TEST_P(SlowLink, SplitKeysAreNeverCut) {
    const slow_link_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION));
    const int asked = harness::questions_asked(&session);
    harness::hold_answers(&session);
    harness::type_bytes(&session, c.first);
    if (c.asks) {
        ASSERT_NO_FATAL_FAILURE(wait_for_questions(asked + 1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(SLOW_LINK_MS));
    EXPECT_EQ(harness::questions_asked(&session), asked + (c.asks ? 1 : 0));
    EXPECT_EQ(harness::wait_for_end(&session, 0), -1) << "ended before the answer came";
    harness::type_bytes(&session, c.second);
    harness::release_answers(&session);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    datagrams expected = c.expected;
    expected.push_back("gTq");
    EXPECT_EQ(received(), expected);
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Terminal, SlowLink, testing::ValuesIn(SLOW_LINK_CASES),
                         case_table::case_name());

// Esc, then S soon after: the answer to the question Esc raised comes
// first, so Esc is Esc and not Alt+S.
TEST_F(TerminalExchange, EscThenSSoonAfterIsEsc) {
    ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION));
    harness::type_bytes(&session, "\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    harness::type_bytes(&session, "s");
    ASSERT_NO_FATAL_FAILURE(expect_end(0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_mode_as_before();
}

// ---- signal keys behind another key, in one read ----

struct signal_behind_case {
    const char *name;
    terminal_answers kind;
    std::string typed;
    int signal_number;
};

const signal_behind_case SIGNAL_BEHIND_CASES[] = {
    {"KittyCtrlC", EVERY_QUESTION, "\x1b[C\x1b[99;5u", SIGINT},
    {"KittyCtrlBackslash", EVERY_QUESTION, "\x1b[C\x1b[92;5u", SIGQUIT},
    {"ModifyOtherKeysCtrlC", ATTRIBUTES_ONLY, "\x1b[C\x1b[27;5;99~", SIGINT},
    {"KittyCtrlCOnASilentTerminal", SILENT, "\x1b[C\x1b[99;5u", SIGINT},
    {"Win32InputModeCtrlC", ATTRIBUTES_ONLY, "\x1b[C\x1b[67;46;3;1;8;1_", SIGINT},
};

class SignalBehindAKey : public TerminalExchange,
                         public testing::WithParamInterface<signal_behind_case> {};

TEST_P(SignalBehindAKey, IsNotDroppedByTheFlush) {
    const signal_behind_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind));
    ASSERT_NO_FATAL_FAILURE(end_with(c.typed, c.signal_number));
    EXPECT_EQ(received(), datagrams{"gTr"});
    expect_mode_as_before();
    EXPECT_EQ(without_later_questions(written_exchange()), PUT_BACK);
}

INSTANTIATE_TEST_SUITE_P(Terminal, SignalBehindAKey, testing::ValuesIn(SIGNAL_BEHIND_CASES),
                         case_table::case_name());

// ---- every way out puts the terminal back and leaves no answer behind ----

struct way_out_case {
    const char *name;
    terminal_answers kind;
    std::string typed; // empty: the signal is sent, not typed
    int signal_number; // 0: the run ends with status 1 after its "q"
};

const way_out_case WAY_OUT_CASES[] = {
    {"Esc", EVERY_QUESTION, "\x1b", 0},
    {"KittyEsc", EVERY_QUESTION, "\x1b[27u", 0},
    {"KittyCtrlC", EVERY_QUESTION, "\x1b[99;5u", SIGINT},
    {"KittyCtrlCWithCapsLock", EVERY_QUESTION, "\x1b[99;69u", SIGINT},
    {"ModifyOtherKeysCtrlC", ATTRIBUTES_ONLY, "\x1b[27;5;99~", SIGINT},
    {"Terminate", EVERY_QUESTION, "", SIGTERM},
    {"HangUp", EVERY_QUESTION, "", SIGHUP},
};

class WaysOut : public TerminalExchange, public testing::WithParamInterface<way_out_case> {};

TEST_P(WaysOut, PutThePasteModeAndTheTerminalBack) {
    const way_out_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_set_up(c.kind));
    if (c.typed.empty()) {
        kill(session.program, c.signal_number);
        ASSERT_NO_FATAL_FAILURE(expect_end(c.signal_number));
    } else {
        ASSERT_NO_FATAL_FAILURE(end_with(c.typed, c.signal_number));
    }
    EXPECT_EQ(received(), c.signal_number == 0 ? datagrams{"gTq"} : datagrams{});
    expect_mode_as_before();
    EXPECT_EQ(without_later_questions(written_exchange()), PUT_BACK);
    expect_nothing_left_for_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Terminal, WaysOut, testing::ValuesIn(WAY_OUT_CASES),
                         case_table::case_name());

// A run that ends while an answer is still on its way waits for it and reads
// it: left in the terminal, the shell would take it for typed input.
struct owed_answer_case {
    const char *name;
    bool at_start;     // the start-up answer, else one a lone Esc asked for
    int signal_number; // what ends the run
};

const owed_answer_case OWED_ANSWER_CASES[] = {
    {"TerminatedBeforeTheStartUpAnswer", true, SIGTERM},
    {"InterruptedBeforeTheStartUpAnswer", true, SIGINT},
    {"TerminatedWhileEscWaitsForItsAnswer", false, SIGTERM},
};

class OwedAnswer : public TerminalExchange, public testing::WithParamInterface<owed_answer_case> {};

TEST_P(OwedAnswer, IsReadBeforeTheTerminalGoesBack) {
    const owed_answer_case &c = GetParam();
    // The answers come a round trip later than the signal.
    constexpr int ROUND_TRIP_MS = 100;
    if (c.at_start) {
        ASSERT_NO_FATAL_FAILURE(listen());
        const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
        ASSERT_TRUE(harness::start_session(&session, argv.data()));
        harness::answer_as(&session, EVERY_QUESTION, ROUND_TRIP_MS);
        ASSERT_NO_FATAL_FAILURE(wait_for_questions(1));
        kill(session.program, c.signal_number);
    } else {
        ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION));
        harness::hold_answers(&session);
        harness::type_bytes(&session, "\x1b");
        ASSERT_NO_FATAL_FAILURE(wait_for_questions(2));
        kill(session.program, c.signal_number);
        std::this_thread::sleep_for(std::chrono::milliseconds(ROUND_TRIP_MS));
        harness::release_answers(&session);
    }
    ASSERT_NO_FATAL_FAILURE(expect_end(c.signal_number));
    EXPECT_EQ(received(), datagrams{});
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Terminal, OwedAnswer, testing::ValuesIn(OWED_ANSWER_CASES),
                         case_table::case_name());

// A terminal that had bracketed paste on: an Esc typed as the help line
// shows, with the answers still on their way, quits once they come, and the
// mode stays on, as the report among them says.
TEST_F(TerminalExchange, EarlyEscLeavesAPasteModeFoundOnOn) {
    constexpr int ROUND_TRIP_MS = 100;
    answer_forms.paste_mode = "\x1b[?2004;1$y";
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, ROUND_TRIP_MS));
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    EXPECT_EQ(written_exchange(), PASTE_ON);
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

// The way out reads on where the reader stopped: a paste still open when the
// run ends stays a paste, so answer text in it is no answer, and the real
// answer owed is still read, none of it left for the shell.
TEST_F(TerminalExchange, AnswerTextPastedOnTheWayOutIsNoAnswer) {
    // Long enough for the signal's handler to be reading what comes; the
    // start-up answers come well after the pasted text.
    constexpr int HANDLER_START_MS = 50;
    constexpr int ROUND_TRIP_MS = 6 * HANDLER_START_MS;
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, ROUND_TRIP_MS));
    harness::type_bytes(&session, "\x1b[200~abc");
    std::this_thread::sleep_for(std::chrono::milliseconds(HANDLER_START_MS));
    kill(session.program, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(HANDLER_START_MS));
    harness::type_bytes(&session, "\x1b[?64;1;2c s\x1b[201~");
    ASSERT_NO_FATAL_FAILURE(expect_end(SIGTERM));
    EXPECT_EQ(received(), datagrams{});
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

// ---- Ctrl-Z: the paste mode put back while stopped, on again after fg ----

struct suspend_case {
    const char *name;
    terminal_answers kind;
    std::string ctrl_z;
    std::vector<char> told; // to the shell, each once the job has stopped
    exchange at_end;
};

const suspend_case SUSPEND_CASES[] = {
    {"KittyCtrlZThenFg",
     EVERY_QUESTION,
     "\x1b[122;5u",
     {harness::JOB_TO_FOREGROUND},
     {"paste?", "attributes?", "paste on", "paste off", "paste on", "paste off"}},
    // Continued in the background it leaves the terminal to the shell until
    // fg, where its read stops it again.
    // Where the terminal did not report the mode it is put off as well.
    {"ModifyOtherKeysCtrlZThenBgThenFg",
     ATTRIBUTES_ONLY,
     "\x1b[27;5;122~",
     {harness::JOB_TO_BACKGROUND, harness::JOB_TO_FOREGROUND},
     {"paste?", "attributes?", "paste on", "paste off", "paste on", "paste off"}},
    {"KittyCtrlZThenBgThenKill",
     EVERY_QUESTION,
     "\x1b[122;5u",
     {harness::JOB_TO_BACKGROUND, harness::JOB_TERMINATED},
     PASTE_ON_AND_OFF},
};

class Suspend : public TerminalExchange, public testing::WithParamInterface<suspend_case> {};

TEST_P(Suspend, LeavesTheTerminalAsItWasWhileStopped) {
    const suspend_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_set_up(c.kind));
    harness::type_bytes(&session, c.ctrl_z);
    for (const char command : c.told) {
        ASSERT_TRUE(harness::wait_until_stopped(&session, STEP_TIMEOUT_MS));
        expect_mode_as_before();
        EXPECT_EQ(harness::unread_input(&session), 0);
        EXPECT_EQ(without_later_questions(written_exchange()).back(), PUT_BACK.back());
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
        ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
        EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    }
    expect_mode_as_before();
    EXPECT_EQ(without_later_questions(written_exchange()), c.at_end);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Suspend, testing::ValuesIn(SUSPEND_CASES),
                         case_table::case_name());

// A stop before the start-up answers came reads them first, so none is left
// for the shell, and puts the paste mode back as they report it; fg switches
// it on again.
TEST_F(TerminalExchange, LateAnswerIsReadAtCtrlZ) {
    ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION, LATE_MS));
    harness::type_bytes(&session, "\x1a");
    ASSERT_TRUE(harness::wait_until_stopped(&session, STEP_TIMEOUT_MS));
    EXPECT_EQ(harness::unread_input(&session), 0);
    EXPECT_EQ(written_exchange(), PASTE_ON_AND_OFF);
    harness::tell_shell(&session, harness::JOB_TO_FOREGROUND);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_mode_as_before();
    EXPECT_EQ(
        without_later_questions(written_exchange()),
        (exchange{"paste?", "attributes?", "paste on", "paste off", "paste on", "paste off"}));
}

// ---- no stop where no shell can take the run back ----

// The program's own process when a launcher such as setsid forks it.
pid_t child_of(pid_t parent) {
    const std::string path =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream children(path);
        pid_t child = -1;
        if (children >> child) {
            return child;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// Under setsid the terminal is the run's input but not its controlling
// terminal: no shell can stop and continue it, so SIGTSTP stops nothing and
// key mode stays.
TEST_F(TerminalExchange, StopSignalWithoutAControllingTerminalKeepsKeyMode) {
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::vector<const char *> argv = {"setsid", "-w", harness::program_path(),
                                            address.c_str(), nullptr};
    ASSERT_TRUE(harness::start_session(&session, argv.data()));
    session.program = child_of(session.program);
    ASSERT_GT(session.program, 0);
    harness::read_output_until(&session, e2e::shows_help, STEP_TIMEOUT_MS);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    kill(session.program, SIGTSTP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(e2e::in_key_mode(harness::terminal_mode(&session)));
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    ASSERT_NO_FATAL_FAILURE(end_with("\x1b", 0));
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
}

} // namespace

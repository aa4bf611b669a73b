// The real program on a pseudo-terminal, typed at as a player would, with the
// game's side of the wire on a loopback address of each test's own.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/process_status.hpp"
#include "reader/key_reader.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::in_key_mode;
using e2e::STEP_TIMEOUT_MS;
using e2e::TerminalRun;

TEST_F(TerminalRun, EscAsFirstKeySendsOneQuitAndRestoresTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(start());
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
    const char *mode_argument;
    std::vector<typed_key> keys;       // ESC follows them
    datagrams expected;                // the quit included
    const char *native_only = nullptr; // why the Windows build cannot show it
};

const datagrams SEVEN_BLOKAN{"gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"};

const typing_case TYPING_CASES[] = {
    {"SevenKeysInOrder",
     nullptr,
     {{"s"}, {"\x1b[A"}, {"\x1b[B"}, {"\x1b[D"}, {"\x1b[C"}, {" "}},
     SEVEN_BLOKAN},
    {"ApplicationCursorMode",
     nullptr,
     {{"s"}, {"\x1bOA"}, {"\x1bOB"}, {"\x1bOD"}, {"\x1bOC"}, {" "}},
     SEVEN_BLOKAN},
    {"ModifiersNeverChangeTheKey",
     nullptr,
     {{"S"},
      {"\x13"},
      {"\x1b[1;5A"},
      {"\x1b[1;2B"},
      {"\x1b[1;3D"},
      {"\x1b[1;6C"},
      {std::string(1, '\0')}},
     {"gTs", "gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"},
     e2e::MODIFIER_KEYS},
    {"AltAndRxvtKeys",
     nullptr,
     {{"\x1bs"}, {"\x1b\x1b[A"}, {"\x1b[b"}, {"\x1bOd"}, {"\x1b[c"}, {"\x1b "}},
     {"gTs", "gTu", "gTd", "gTl", "gTr", "gTm", "gTq"},
     e2e::MODIFIER_KEYS},
    {"SnakeMode",
     "snake",
     {{"s"}, {"\x1b[A"}, {"\x1b[B"}, {"\x1b[D"}, {"\x1b[C"}, {" "}},
     {"gSs", "gSu", "gSd", "gSl", "gSr", "gSm", "gSq"}},
    // Under Wine a capital arrives as Shift's key-down and the letter's at
    // once: the letter must not be lost to the flush after Shift.
    {"CapitalAndSmallS",
     nullptr,
     {{"S"}, {"S"}, {"S"}, {"s"}, {"s"}, {"s"}, {"S"}, {"S"}, {"S"}},
     {"gTs", "gTs", "gTs", "gTs", "gTs", "gTs", "gTs", "gTs", "gTs", "gTq"}},
    {"BlokanModeByName", "blokan", {{"s"}, {"\x1b[D"}}, {"gTs", "gTl", "gTq"}},
    {"UnboundKeysSendNothing",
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
     nullptr,
     {{"a"}, {"s"}, {"\x1b[15~"}, {"\x1b[H"}, {"\r"}, {"\x1b[A"}, {"x"}, {" "}},
     {"gTs", "gTu", "gTm", "gTq"}},
    {"CursorKeySplitAfterItsEscIsNotEsc",
     nullptr,
     {{"\x1b", true}, {"[A"}, {"\x1b", true}, {"OB"}},
     {"gTu", "gTd", "gTq"},
     e2e::READ_SIZES},
};

class TypedKeys : public TerminalRun, public testing::WithParamInterface<typing_case> {};

TEST_P(TypedKeys, SendExactlyTheBoundCommands) {
    const typing_case &c = GetParam();
    if (c.native_only != nullptr) {
        SKIP_UNDER_A_LAUNCHER(c.native_only);
    }
    ASSERT_NO_FATAL_FAILURE(start(c.mode_argument));
    for (const typed_key &key : c.keys) {
        if (key.split_here) {
            harness::type_bytes(&session, key.bytes);
            // Well inside the wait that tells a lone ESC from a sequence.
            std::this_thread::sleep_for(std::chrono::milliseconds(reader::ESCAPE_WAIT_MS / 5));
            continue;
        }
        type_and_settle(key.bytes);
    }
    quit_and_expect_status_one();
    EXPECT_EQ(received(), c.expected);
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TypedKeys, testing::ValuesIn(TYPING_CASES),
                         case_table::case_name());

// ---- signals: the terminal is put back and the program dies of the signal ----

struct signal_case {
    const char *name;
    char typed_key; // 0: the signal is sent, not typed
    int signal_number;
};

const signal_case SIGNAL_CASES[] = {
    {"CtrlC", '\x03', SIGINT},
    {"CtrlBackslash", '\x1c', SIGQUIT},
    {"Terminate", 0, SIGTERM},
    {"HangUp", 0, SIGHUP},
};

class EndingSignals : public TerminalRun, public testing::WithParamInterface<signal_case> {};

TEST_P(EndingSignals, RestoreTheTerminalAndEndByTheSignal) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_SIGNALS);
    const signal_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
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
                         case_table::case_name());

// ---- job control: Ctrl-Z, then what the user tells the shell ----

struct job_control_case {
    const char *name;
    std::vector<char> told; // to the shell, each once the job has stopped
    bool terminated;        // the last command ends the job
};

const job_control_case JOB_CONTROL_CASES[] = {
    {"CtrlZThenFg", {harness::JOB_TO_FOREGROUND}, false},
    // In the background its read stops it again, and it must leave the
    // terminal to the shell meanwhile.
    {"CtrlZThenBgThenFg", {harness::JOB_TO_BACKGROUND, harness::JOB_TO_FOREGROUND}, false},
    {"CtrlZThenKill", {harness::JOB_TERMINATED}, true},
};

class JobControl : public TerminalRun, public testing::WithParamInterface<job_control_case> {};

TEST_P(JobControl, LeavesTheTerminalAsItWasAndKeysWorkAfterFg) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_SIGNALS);
    const job_control_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    harness::type_signal_key(&session, '\x1a');
    for (const char command : c.told) {
        ASSERT_TRUE(harness::wait_until_stopped(&session, STEP_TIMEOUT_MS));
        expect_mode_as_before();
        harness::tell_shell(&session, command);
        if (command == harness::JOB_TO_BACKGROUND) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (c.terminated) {
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(received(), datagrams{});
    } else {
        ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
        EXPECT_TRUE(in_key_mode(harness::terminal_mode(&session)));
        type_s_and_quit();
    }
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, JobControl, testing::ValuesIn(JOB_CONTROL_CASES),
                         case_table::case_name());

// ---- a long run: every key arrives, nothing grows ----

long open_descriptors(pid_t program) {
    const std::filesystem::path descriptors = "/proc/" + std::to_string(program) + "/fd";
    std::error_code failed;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator(descriptors, failed);
         !failed && it != std::filesystem::directory_iterator(); it.increment(failed)) {
        ++count;
    }
    return failed ? -1 : count;
}

TEST_F(TerminalRun, ThousandsOfKeysAllArriveAndNothingGrows) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    constexpr int KEYS = 3000;
    constexpr int WARM_UP = 100;
    struct bound {
        const char *bytes;
        const char *datagram;
    };
    const bound cycle[] = {{"s", "gTs"},      {"\x1b[A", "gTu"}, {"\x1b[B", "gTd"},
                           {"\x1b[D", "gTl"}, {"\x1b[C", "gTr"}, {" ", "gTm"}};
    ASSERT_NO_FATAL_FAILURE(start());
    long resident_before = 0;
    long descriptors_before = 0;
    for (int key = 0; key < KEYS; ++key) {
        if (key == WARM_UP) {
            resident_before = harness::status_field(session.program, "VmRSS");
            descriptors_before = open_descriptors(session.program);
        }
        const bound &typed = cycle[key % std::size(cycle)];
        harness::type_bytes(&session, typed.bytes);
        std::string datagram;
        ASSERT_TRUE(harness::receive_datagram(listener, &datagram, STEP_TIMEOUT_MS))
            << "key " << key << " sent nothing";
        ASSERT_EQ(datagram, typed.datagram) << "key " << key;
        ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS)) << "key " << key;
    }
    const long resident_after = harness::status_field(session.program, "VmRSS");
    EXPECT_GT(resident_before, 0);
    EXPECT_EQ(resident_after, resident_before);
    EXPECT_EQ(open_descriptors(session.program), descriptors_before);
    quit_and_expect_status_one();
    expect_mode_as_before();
}

} // namespace

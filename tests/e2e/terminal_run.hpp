// A test fixture: the real program on a pseudo-terminal, typed at as a
// player would, with the game's side of the wire on a loopback address of the
// test's own.
#pragma once

#include "harness/byte_rate_line.hpp"
#include "harness/free_address.hpp"
#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"
#include "harness/udp_listener.hpp"
#include "reader/key_reader.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

inline constexpr int STEP_TIMEOUT_MS = 5000;
// How long a key takes under a launcher, whose reads cannot be watched, and
// how long the launched program takes from its help line to its first read.
inline constexpr int LAUNCHED_SETTLE_MS = 400;
inline constexpr int LAUNCHED_FIRST_READ_MS = 1500;
inline constexpr int QUIET_MS = 300;
// Past the program's own wait for the start-up answer, on a loaded machine too.
inline constexpr int START_UP_MARGIN_MS = 200;
// Long enough for the questions and answers of a run to cross the slowest
// line the suites lay, about a hundred and fifty bytes at 300 baud.
inline constexpr int SETTLE_TIMEOUT_MS = 15000;
inline constexpr char HELP_LINE[] =
    "Press S to start, use cursor keys to move, Press SPACE to drop, ESC to quit";

using datagrams = std::vector<std::string>;

inline testing::AssertionResult same_mode(const termios &before, const termios &after) {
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
inline bool shows_help(const std::string &output) {
    if (harness::program_is_launched()) {
        return harness::printed_characters(output).find(harness::printed_characters(HELP_LINE)) !=
               std::string::npos;
    }
    return output.find(HELP_LINE) != std::string::npos;
}

inline constexpr char PASTE_MODE_ON[] = "\x1b[?2004h";
inline constexpr char PASTE_MODE_OFF[] = "\x1b[?2004l";

// In what the program wrote: bracketed paste went on, and off after its last
// time on.
inline testing::AssertionResult paste_mode_put_off(const std::string &written) {
    const std::size_t on = written.rfind(PASTE_MODE_ON);
    if (on == std::string::npos) {
        return testing::AssertionFailure() << "bracketed paste never went on";
    }
    if (written.find(PASTE_MODE_OFF, on) == std::string::npos) {
        return testing::AssertionFailure() << "bracketed paste left on";
    }
    return testing::AssertionSuccess();
}

inline bool in_key_mode(const termios &mode) {
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
}

using case_table::PrintTo;

// How a run ends, for the cases that end it each way.
struct ending_case {
    const char *name;
    int signal_number; // 0: Esc ends the run
};

inline constexpr ending_case ENDING_CASES[] = {{"Esc", 0}, {"Terminate", SIGTERM}};

class TerminalRun : public testing::Test {
  protected:
    int listener = -1;
    std::string address;
    harness::pty_session session;
    // What the terminal answers to the program's start-up question, and when.
    harness::terminal_answers answers = harness::terminal_answers::nothing;
    int answer_delay_ms = 0;
    // The forms and pieces of its answers, where they are not xterm's or tmux's.
    harness::answer_style answer_forms;
    // The bits a second of a serial line laid between the terminal and the
    // program by launch; 0: none, everything passes at once.
    int line_baud = 0;

    // The game, on an address of the test's own.
    void listen() {
        listener = harness::listen_on_free_address(&address);
        ASSERT_GE(listener, 0) << "no free test address";
    }

    // Starts the program for the test's address with MODE_ARGUMENT (or none)
    // and waits until it shows its help line and sits in its first read.
    void start(const char *mode_argument = nullptr) {
        ASSERT_NO_FATAL_FAILURE(listen());
        const std::vector<const char *> argv =
            mode_argument != nullptr ? harness::program_arguments({address.c_str(), mode_argument})
                                     : harness::program_arguments({address.c_str()});
        ASSERT_NO_FATAL_FAILURE(start_command(argv));
    }

    // Starts the program, as start does, on a terminal that answers as KIND
    // says, DELAY_MS after each question.
    void start_on(harness::terminal_answers kind, int delay_ms = 0) {
        answers = kind;
        answer_delay_ms = delay_ms;
        ASSERT_NO_FATAL_FAILURE(start());
    }

    // Starts the program and returns as soon as its help line shows, with
    // the start-up answer perhaps still on its way.
    void launch(harness::terminal_answers kind, int delay_ms) {
        ASSERT_NO_FATAL_FAILURE(listen());
        const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
        ASSERT_TRUE(harness::start_session(&session, argv.data()));
        if (line_baud > 0) {
            ASSERT_TRUE(harness::lay_line(&session, line_baud));
        }
        harness::answer_in_style(&session, kind, answer_forms, delay_ms);
        const std::string shown =
            harness::read_output_until(&session, shows_help, SETTLE_TIMEOUT_MS);
        ASSERT_TRUE(shows_help(shown)) << shown;
    }

    // Starts ARGV, which runs the program, and waits as start does.
    void start_command(const std::vector<const char *> &argv) {
        ASSERT_TRUE(harness::start_session(
            &session, argv.data(), harness::program_is_launched() ? LAUNCHED_SETTLE_MS : 0));
        harness::answer_in_style(&session, answers, answer_forms, answer_delay_ms);
        const std::string shown = harness::read_output_until(
            &session,
            [this](const std::string &output) {
                return shows_help(output) && harness::start_up_question_settled(&session);
            },
            harness::run_timeout_ms());
        EXPECT_TRUE(shows_help(shown)) << shown;
        if (harness::program_is_launched()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(LAUNCHED_FIRST_READ_MS));
        } else {
            ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
        }
    }

    // Where the terminal never answers: until the start-up question is over
    // and the program has taken the terminal for one that never answers.
    void wait_past_start_up_question() {
        if (answers == harness::terminal_answers::nothing) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(reader::ANSWER_WAIT_MS + START_UP_MARGIN_MS));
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

    // Ends the run by Esc, or by SIGNAL_NUMBER when it is not 0, as expect_end expects.
    void end_run(int signal_number) {
        if (signal_number == 0) {
            harness::type_bytes(&session, "\x1b");
        } else {
            kill(session.program, signal_number);
        }
        ASSERT_NO_FATAL_FAILURE(expect_end(signal_number));
    }

    // Types S, then Esc: both commands go out and the run ends with status 1.
    void type_s_and_quit() {
        type_and_settle("s");
        quit_and_expect_status_one();
        EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    }

    void expect_mode_as_before() {
        EXPECT_TRUE(same_mode(session.mode_at_start, harness::terminal_mode(&session)));
    }

    // Once the run is over, every question was answered and the terminal's
    // input holds nothing of an answer: only the TYPED_LATE bytes the test
    // typed as the run ended may be there.
    void expect_nothing_left_for_the_shell(int typed_late = 0) {
        EXPECT_TRUE(harness::wait_exchange_settled(&session, SETTLE_TIMEOUT_MS))
            << harness::questions_answered(&session) << " of " << harness::questions_asked(&session)
            << " questions answered";
        const int unread = harness::unread_input(&session);
        EXPECT_GE(unread, 0);
        EXPECT_LE(unread, typed_late) << "bytes left for the shell";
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

} // namespace e2e

// Ctrl-C ends the run on any terminal, one whose mode was set without
// signals (stty -isig, stty raw) too, and the terminal goes back to the mode
// the run found it in, signals still off.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;

// A mode in the form `stty -g` writes it: the four flag words, then every
// control character, in hexadecimal and apart by colons. False when TEXT is
// not one.
bool parse_saved_mode(const std::string &text, termios *mode) {
    std::istringstream fields(text);
    std::vector<unsigned long> values;
    for (std::string field; std::getline(fields, field, ':');) {
        std::size_t used = 0;
        values.push_back(std::stoul(field, &used, 16));
        if (used != field.size()) {
            return false;
        }
    }
    if (values.size() != 4 + NCCS) {
        return false;
    }
    *mode = termios{};
    mode->c_iflag = static_cast<tcflag_t>(values[0]);
    mode->c_oflag = static_cast<tcflag_t>(values[1]);
    mode->c_cflag = static_cast<tcflag_t>(values[2]);
    mode->c_lflag = static_cast<tcflag_t>(values[3]);
    for (std::size_t at = 0; at < NCCS; ++at) {
        mode->c_cc[at] = static_cast<cc_t>(values[4 + at]);
    }
    return true;
}

struct found_mode_case {
    const char *name;
    const char *settings; // given to stty before the run
    bool signals_found;   // whether they leave the terminal's signals on
};

const found_mode_case FOUND_MODE_CASES[] = {
    {"WithSignals", "isig", true},
    {"WithoutSignals", "-isig", false},
    {"Raw", "raw", false},
};

class InterruptKey : public e2e::TerminalRun, public testing::WithParamInterface<found_mode_case> {
  protected:
    void SetUp() override {
        SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_SIGNALS);
    }
};

TEST_P(InterruptKey, EndsTheRunWhateverModeItFound) {
    answers = harness::terminal_answers::every_question;
    ASSERT_NO_FATAL_FAILURE(listen());
    // The mode as the run finds it is written first, as one line.
    const std::string script =
        std::string("stty ") + GetParam().settings + " && stty -g && exec \"$0\" \"$1\"";
    ASSERT_NO_FATAL_FAILURE(start_command(
        {"/bin/sh", "-c", script.c_str(), harness::program_path(), address.c_str(), nullptr}));
    termios found{};
    const std::string first_line =
        session.transcript.substr(0, session.transcript.find_first_of("\r\n"));
    ASSERT_TRUE(parse_saved_mode(first_line, &found)) << testing::PrintToString(first_line);
    ASSERT_EQ((found.c_lflag & ISIG) != 0, GetParam().signals_found);
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    harness::type_signal_key(&session, '\x03');
    const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(received(), datagrams{"gTs"});
    EXPECT_TRUE(e2e::same_mode(found, harness::terminal_mode(&session)));
    expect_nothing_left_for_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Terminal, InterruptKey, testing::ValuesIn(FOUND_MODE_CASES),
                         case_table::case_name());

} // namespace

// Bracketed pastes and the paste mode around the run: a paste ends only at
// its end, however long its pieces take to come; text in it is text, even
// when it reads like a terminal's answer; and the mode the run switched on is
// put back as the terminal reported it, and off where it did not report it,
// whenever the run ends.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::ending_case;
using e2e::ENDING_CASES;
using e2e::STEP_TIMEOUT_MS;
using harness::terminal_answers;
using std::chrono::milliseconds;

constexpr terminal_answers EVERY_QUESTION = terminal_answers::every_question;
constexpr terminal_answers ATTRIBUTES_ONLY = terminal_answers::device_attributes;
constexpr terminal_answers SILENT = terminal_answers::nothing;

constexpr char PASTE_START[] = "\x1b[200~";
constexpr char PASTE_END[] = "\x1b[201~";
// xterm's answer to what it is, as text a player may paste.
constexpr char ATTRIBUTES_TEXT[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

class PasteExchange : public e2e::TerminalRun {
  protected:
    void SetUp() override {
        SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_EXCHANGE);
    }

    // Once the run is over and its answers are in: the terminal is as it was.
    void expect_terminal_put_back() {
        expect_nothing_left_for_the_shell();
        expect_mode_as_before();
        harness::read_output(&session, 50);
        EXPECT_TRUE(e2e::paste_mode_put_off(session.transcript));
    }
};

// ---- a paste whose pieces come far apart ----

struct gapped_paste_case {
    const char *name;
    terminal_answers kind;
    int gap_ms; // between the paste's two pieces
};

const gapped_paste_case GAPPED_PASTE_CASES[] = {
    {"AnsweringTerminal300Ms", EVERY_QUESTION, 300},
    {"SilentTerminal150Ms", SILENT, 150},
    {"SilentTerminal300Ms", SILENT, 300},
};

class GappedPaste : public PasteExchange, public testing::WithParamInterface<gapped_paste_case> {};

TEST_P(GappedPaste, SendsNothingAndTheKeysAfterItCount) {
    const gapped_paste_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind));
    wait_past_start_up_question();
    harness::type_bytes(&session, std::string(PASTE_START) + "abc");
    std::this_thread::sleep_for(milliseconds(c.gap_ms));
    harness::type_bytes(&session, std::string(" s \x1b[D") + PASTE_END);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(type_s_and_quit());
    expect_terminal_put_back();
}

INSTANTIATE_TEST_SUITE_P(Paste, GappedPaste, testing::ValuesIn(GAPPED_PASTE_CASES),
                         case_table::case_name());

// ---- the paste mode after the run ----

struct early_esc_case {
    const char *name;
    int answer_ms; // when the terminal answers each question
};

const early_esc_case EARLY_ESC_CASES[] = {
    {"AnswersAt20Ms", 20},
    {"AnswersAt100Ms", 100},
    {"AnswersAt300Ms", 300},
};

class EarlyEsc : public PasteExchange, public testing::WithParamInterface<early_esc_case> {};

// Esc typed the moment the help line shows, the start-up answers still on
// their way: they are read, and the paste mode goes back as they report it.
TEST_P(EarlyEsc, PutsThePasteModeBack) {
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, GetParam().answer_ms));
    harness::type_bytes(&session, "\x1b");
    ASSERT_NO_FATAL_FAILURE(expect_end(0));
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_terminal_put_back();
}

INSTANTIATE_TEST_SUITE_P(Paste, EarlyEsc, testing::ValuesIn(EARLY_ESC_CASES),
                         case_table::case_name());

class UnreportedPasteMode : public PasteExchange,
                            public testing::WithParamInterface<ending_case> {};

// tmux, screen and mosh answer what they are but not how they paste: the
// shell the run came from had the mode off, so off it goes.
TEST_P(UnreportedPasteMode, IsPutOffAtTheEnd) {
    const ending_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(ATTRIBUTES_ONLY));
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    ASSERT_NO_FATAL_FAILURE(end_run(c.signal_number));
    EXPECT_EQ(received(), c.signal_number == 0 ? (datagrams{"gTs", "gTq"}) : datagrams{"gTs"});
    expect_terminal_put_back();
}

INSTANTIATE_TEST_SUITE_P(Paste, UnreportedPasteMode, testing::ValuesIn(ENDING_CASES),
                         case_table::case_name());

// ---- answer text inside a paste is paste text ----

// A round trip of a slow link: the start-up answers come this late, within
// the program's wait for them.
constexpr int SLOW_LINK_MS = 600;
// After the paste: the program has read it.
constexpr int AFTER_THE_PASTE_MS = 50;

class PastedAnswerText : public PasteExchange, public testing::WithParamInterface<ending_case> {};

// Pasted the moment the help line shows, while the start-up answers are on
// their way: the text is no answer, and the real answers are still read when
// the run ends, none left for the shell.
TEST_P(PastedAnswerText, LeavesTheRealAnswersToBeRead) {
    const int signal_number = GetParam().signal_number;
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, SLOW_LINK_MS));
    harness::type_bytes(&session, std::string(PASTE_START) + ATTRIBUTES_TEXT + " s" + PASTE_END);
    std::this_thread::sleep_for(milliseconds(AFTER_THE_PASTE_MS));
    ASSERT_EQ(harness::questions_answered(&session), 0)
        << "the answers came before the run could end";
    ASSERT_NO_FATAL_FAILURE(end_run(signal_number));
    EXPECT_EQ(received(), signal_number == 0 ? datagrams{"gTq"} : datagrams{});
    expect_terminal_put_back();
}

INSTANTIATE_TEST_SUITE_P(Paste, PastedAnswerText, testing::ValuesIn(ENDING_CASES),
                         case_table::case_name());

// Pasted at once on a terminal that never answers, while the start-up
// question is still out: the text is no answer, and the mode goes off at the
// end as where nothing ever answered.
TEST_F(PasteExchange, AnswerTextInAPasteIsNoStartUpAnswer) {
    ASSERT_NO_FATAL_FAILURE(launch(SILENT, 0));
    harness::type_bytes(&session, std::string(PASTE_START) + ATTRIBUTES_TEXT + PASTE_END);
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(type_s_and_quit());
    expect_terminal_put_back();
}

} // namespace

// The program behind a slow serial line, a byte at a time each way: its help
// line and questions take their real time to go out, and the answers and keys
// come back byte by byte. Every key still sends what it sends on a fast line,
// the clock never cuts a key or an answer that is still arriving, and the way
// out leaves the terminal as it was, with no answer for the shell to read.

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
using e2e::STEP_TIMEOUT_MS;
using harness::terminal_answers;

// A terminal of today on a modem line, and a terminal of old (it answers
// what it is, as a VT100 does, and knows nothing of pastes) on a slower one.
constexpr int MODEM_BAUD = 1200;
constexpr int SLOWEST_BAUD = 300;

const std::string SHIFT_F4 = "\x1b[1;2S";
const std::string PASTE = "\x1b[200~see the sources: s s, then \x1b[A\x1b[201~";

struct slow_line_case {
    const char *name;
    int baud;
    terminal_answers kind;
    std::vector<std::string> keys; // each typed once the one before has been taken
    datagrams expected;            // before the Esc's quit
    bool esc_at_once = false;      // Esc typed the moment the help line shows
    // Else the first key's bytes are split in two on their way, the second
    // piece SPLIT_MS behind the first and ahead of the answers, which are
    // held back meanwhile.
    bool split_on_the_way = false;
    int answer_delay_ms = 0; // the terminal's own time to answer, on top of the line's
    // The start-up answers' own, where it is another (answer_style).
    int start_up_delay_ms = -1;
};

// Longer than the clock's wait: only the terminal's answer, which comes after
// the rest of the key, tells that this ESC begins one.
constexpr int SPLIT_MS = 300;
// A link's round trip, well under the program's wait for an answer.
constexpr int LATE_ANSWER_MS = 300;
// A round trip that brings the start-up answers over the line later than
// the program waits for them, the slowest line's time for them included.
constexpr int START_UP_LATE_MS = 1200;

const slow_line_case SLOW_LINE_CASES[] = {
    {"KeyAt1200", MODEM_BAUD, terminal_answers::every_question, {"s"}, {"gTs"}},
    {"ShiftF4At1200", MODEM_BAUD, terminal_answers::every_question, {SHIFT_F4}, {}},
    {"PasteAt1200", MODEM_BAUD, terminal_answers::every_question, {PASTE}, {}},
    {"EscAt1200", MODEM_BAUD, terminal_answers::every_question, {}, {}},
    {"EscAtOnceAt1200", MODEM_BAUD, terminal_answers::every_question, {}, {}, true},
    // The start-up answers came later than they are waited for, byte by
    // byte: the terminal answers, and its answers decide from then on.
    {"CursorKeySplitAfterLateAnswersAt1200",
     MODEM_BAUD,
     terminal_answers::every_question,
     {"\x1b", "[A"},
     {"gTu"},
     false,
     true,
     0,
     START_UP_LATE_MS},
    // Behind a link that adds its own round trip to the line's.
    {"ShiftF4At1200AnswersLate",
     MODEM_BAUD,
     terminal_answers::every_question,
     {SHIFT_F4, "s"},
     {"gTs"},
     false,
     false,
     LATE_ANSWER_MS},
    {"KeyAt300", SLOWEST_BAUD, terminal_answers::device_attributes, {"s"}, {"gTs"}},
    {"ShiftF4At300", SLOWEST_BAUD, terminal_answers::device_attributes, {SHIFT_F4}, {}},
    {"PasteAt300", SLOWEST_BAUD, terminal_answers::device_attributes, {PASTE}, {}},
    {"EscAt300", SLOWEST_BAUD, terminal_answers::device_attributes, {}, {}},
    {"EscAtOnceAt300", SLOWEST_BAUD, terminal_answers::device_attributes, {}, {}, true},
    {"CursorKeySplitAfterLateAnswersAt300",
     SLOWEST_BAUD,
     terminal_answers::device_attributes,
     {"\x1b", "[A"},
     {"gTu"},
     false,
     true,
     0,
     START_UP_LATE_MS},
};

class SlowLine : public e2e::TerminalRun, public testing::WithParamInterface<slow_line_case> {
  protected:
    void SetUp() override {
        SKIP_UNDER_A_LAUNCHER("the terminal exchange is checked on the native program");
    }

    // FIRST, then SECOND well after the program has asked what follows FIRST,
    // and only then the terminal's answer: a key split on its way.
    void type_split(const std::string &first, const std::string &second) {
        const int asked = harness::questions_asked(&session);
        harness::hold_answers(&session);
        harness::type_bytes(&session, first);
        // The question crosses the line; a run that ended asks nothing.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
        while (harness::questions_asked(&session) == asked) {
            ASSERT_EQ(harness::wait_for_end(&session, 0), -1)
                << "ended by " << testing::PrintToString(first) << ", nothing asked";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "nothing asked after " << testing::PrintToString(first);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(SPLIT_MS));
        ASSERT_EQ(harness::wait_for_end(&session, 0), -1) << "ended before the answer came";
        harness::type_bytes(&session, second);
        harness::release_answers(&session);
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_TRUE(harness::wait_until_reading(&session, e2e::SETTLE_TIMEOUT_MS));
    }

    // Until the exchange has settled and the program has read every byte.
    void settle() {
        ASSERT_TRUE(harness::wait_exchange_settled(&session, e2e::SETTLE_TIMEOUT_MS));
        ASSERT_TRUE(harness::wait_until_taken(&session, STEP_TIMEOUT_MS));
    }
};

TEST_P(SlowLine, SendsWhatAFastLineSendsAndLeavesTheTerminalAsItWas) {
    const slow_line_case &c = GetParam();
    line_baud = c.baud;
    answer_forms.start_up_delay_ms = c.start_up_delay_ms;
    ASSERT_NO_FATAL_FAILURE(launch(c.kind, c.answer_delay_ms));
    if (!c.esc_at_once) {
        ASSERT_NO_FATAL_FAILURE(settle());
        if (c.split_on_the_way) {
            ASSERT_NO_FATAL_FAILURE(type_split(c.keys[0], c.keys[1]));
        } else {
            for (const std::string &key : c.keys) {
                harness::type_bytes(&session, key);
                ASSERT_NO_FATAL_FAILURE(settle());
                ASSERT_TRUE(harness::wait_until_reading(&session, e2e::SETTLE_TIMEOUT_MS))
                    << "not back in its read after " << testing::PrintToString(key);
            }
        }
    }
    harness::type_bytes(&session, "\x1b");
    const int status = harness::wait_for_end(&session, e2e::SETTLE_TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    datagrams expected = c.expected;
    expected.push_back("gTq");
    EXPECT_EQ(received(), expected);
    expect_nothing_left_for_the_shell();
    expect_mode_as_before();
    harness::read_output(&session, 50);
    EXPECT_TRUE(e2e::paste_mode_put_off(session.transcript));
}

INSTANTIATE_TEST_SUITE_P(Line, SlowLine, testing::ValuesIn(SLOW_LINE_CASES),
                         case_table::case_name());

// ---- the line itself: a byte time a byte, each way ----

// What a line of BAUD takes for BYTES, at the least.
std::chrono::milliseconds line_time(int baud, int bytes) {
    return std::chrono::milliseconds(1000LL * harness::BITS_A_BYTE * bytes / baud);
}

TEST(ByteRateLine, TakesAByteTimeForEachByteEachWay) {
    SKIP_UNDER_A_LAUNCHER(e2e::HARNESS_CASE);
    constexpr int BYTES = 60;
    // Writes as many bytes as it then reads, the terminal raw for them.
    const std::string script = "stty raw -echo; printf '%0" + std::to_string(BYTES) +
                               "d' 0; exec head -c " + std::to_string(BYTES) + " >/dev/null";
    const char *const argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    harness::pty_session session;
    const auto started_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness::start_session(&session, argv));
    ASSERT_TRUE(harness::lay_line(&session, MODEM_BAUD));
    const std::string written = harness::read_output_until(
        &session, [](const std::string &output) { return output.size() >= BYTES; },
        STEP_TIMEOUT_MS);
    EXPECT_EQ(written, std::string(BYTES, '0'));
    EXPECT_GE(std::chrono::steady_clock::now() - started_at, line_time(MODEM_BAUD, BYTES));
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    const auto typed_at = std::chrono::steady_clock::now();
    harness::type_bytes(&session, std::string(BYTES, 'x'));
    EXPECT_EQ(harness::wait_for_end(&session, STEP_TIMEOUT_MS), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - typed_at, line_time(MODEM_BAUD, BYTES));
    harness::close_session(&session);
}

} // namespace

// The harness's watch on the program: a key is typed only once the program
// waits for one again, whichever call it waits in. Shown on a stand-in that
// waits in each of them.

#include "e2e/launched_run.hpp"
#include "harness/pty_session.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

constexpr int STEP_TIMEOUT_MS = 5000;
// Long enough for the stand-in to be well inside its wait.
constexpr int NOT_READING_MS = 500;

struct watch_case {
    const char *name;
    const char *wait; // the stand-in's argument
    bool waits_for_a_key;
};

const watch_case WATCH_CASES[] = {
    {"Read", "read", true},
    {"Poll", "poll", true},
    {"Ppoll", "ppoll", true},
    {"Select", "select", true},
    {"Pselect", "pselect", true},
    // With a time limit the program is finishing something: a key typed now
    // would be taken as part of it.
    {"PollWithLimit", "poll-with-limit", false},
    {"SelectWithLimit", "select-with-limit", false},
    {"SelectOnAnotherDescriptor", "select-elsewhere", false},
};

class ReadWatch : public testing::TestWithParam<watch_case> {
  protected:
    harness::pty_session session;

    void TearDown() override {
        harness::close_session(&session);
    }
};

TEST_P(ReadWatch, SeesTheWaitForAKeyAndNothingElse) {
    SKIP_UNDER_A_LAUNCHER(e2e::HARNESS_CASE);
    const watch_case &c = GetParam();
    const char *const argv[] = {KEYREMOTE_WAIT_STAND_IN, c.wait, nullptr};
    ASSERT_TRUE(harness::start_session(&session, argv));
    if (!c.waits_for_a_key) {
        EXPECT_FALSE(harness::wait_until_reading(&session, NOT_READING_MS));
        return;
    }
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    // The terminal keeps its line editing: a line is what the wait sees.
    harness::type_bytes(&session, "x\n");
    EXPECT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
}

INSTANTIATE_TEST_SUITE_P(Harness, ReadWatch, testing::ValuesIn(WATCH_CASES),
                         case_table::case_name());

} // namespace

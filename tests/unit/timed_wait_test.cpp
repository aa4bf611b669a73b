// The wait for bytes on a pipe measures its time on the clock: driven here by
// a clock the test moves, with sleeps that last a Windows timer tick where a
// millisecond was asked for.

#include "reader/timed_wait.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;

// Input that comes at a given check (or never), on a clock that only a
// pause moves, by what one pause lasts.
struct fake_input {
    int ready_at_check; // 0: never
    unsigned long long pause_ms;
    int checks = 0;
    int pauses = 0;
    unsigned long long clock = 5000;
};

bool fake_ready(void *context) {
    fake_input *input = static_cast<fake_input *>(context);
    ++input->checks;
    return input->checks == input->ready_at_check;
}

unsigned long long fake_now(void *context) {
    return static_cast<fake_input *>(context)->clock;
}

void fake_pause(void *context) {
    fake_input *input = static_cast<fake_input *>(context);
    ++input->pauses;
    input->clock += input->pause_ms;
}

struct wait_case {
    const char *name;
    int wait_ms;
    int ready_at_check; // 0: never
    unsigned long long pause_ms;
    bool ready;
    unsigned long long elapsed_ms; // on the clock, when the wait returned
};

const wait_case WAIT_CASES[] = {
    // 16 ms a sleep, as on Windows: seven sleeps make the tenth of a second,
    // where a hundred counted ones would make 1.6 s.
    {"WindowsTicks", 100, 0, 16, false, 112},
    {"MillisecondSleeps", 100, 0, 1, false, 100},
    {"CoarseTicks", 100, 0, 40, false, 120},
    {"ReadyOnTheThirdCheck", 100, 3, 16, true, 32},
    // Bytes already there count even with no time to wait.
    {"ReadyAtOnceWithNoTime", 0, 1, 16, true, 0},
    {"NothingAndNoTime", 0, 0, 16, false, 0},
};

class TimedWait : public testing::TestWithParam<wait_case> {};

TEST_P(TimedWait, LastsTheTimeOnTheClock) {
    const wait_case &c = GetParam();
    fake_input input{c.ready_at_check, c.pause_ms};
    const reader::timed_wait_steps steps{fake_ready, fake_now, fake_pause, &input};
    const unsigned long long started = input.clock;
    EXPECT_EQ(reader::wait_until_ready(&steps, c.wait_ms), c.ready);
    EXPECT_EQ(input.clock - started, c.elapsed_ms) << input.pauses << " pauses";
    // Asked once more after the last pause: no time is lost between them.
    EXPECT_EQ(input.checks, input.pauses + 1);
}

INSTANTIATE_TEST_SUITE_P(Pipe, TimedWait, testing::ValuesIn(WAIT_CASES), case_table::case_name());

struct left_case {
    unsigned long long started;
    unsigned long long now;
    int wait_ms;
    unsigned long left_ms;
};

TEST(TimedWait, MillisecondsLeftRunOutAndStayOut) {
    const left_case cases[] = {
        {1000, 1000, 100, 100}, {1000, 1099, 100, 1}, {1000, 1100, 100, 0},
        {1000, 9000, 100, 0},   {1000, 1000, 0, 0},   {1000, 1000, -5, 0},
    };
    for (const left_case &c : cases) {
        EXPECT_EQ(reader::milliseconds_left(c.started, c.now, c.wait_ms), c.left_ms)
            << c.started << " to " << c.now << " of " << c.wait_ms;
    }
}

} // namespace

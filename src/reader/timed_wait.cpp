/*
 * Polls a caller's readiness check until it succeeds or the time runs out; each failed check is
 * followed by a subtraction on the caller's clock, and a pause comes only while time is left.
 */
#include "reader/timed_wait.hpp"

namespace reader {

unsigned long milliseconds_left(unsigned long long started, unsigned long long now,
                                int milliseconds) {
    const unsigned long long spent = now - started;
    // A negative wait counts as 0; cast as it is, it would become a huge unsigned number.
    const unsigned long long wait =
        milliseconds > 0 ? static_cast<unsigned long long>(milliseconds) : 0;
    return spent < wait ? static_cast<unsigned long>(wait - spent) : 0;
}

bool wait_until_ready(const timed_wait_steps *steps, int milliseconds) {
    const unsigned long long started = steps->now_ms(steps->context);
    for (;;) {
        if (steps->ready(steps->context)) {
            return true;
        }
        if (milliseconds_left(started, steps->now_ms(steps->context), milliseconds) == 0) {
            return false;
        }
        steps->pause(steps->context);
    }
}

} // namespace reader

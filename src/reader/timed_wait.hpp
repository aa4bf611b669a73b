// A wait for input that can only be asked after, again and again: how long
// it lasts is measured on a clock, never counted in the checks. A sleep
// between two checks lasts what the system's timer makes of it (on Windows a
// tick, about 15.6 ms, where 1 ms was asked for), so counted sleeps would make
// a tenth of a second last more than a second and a half.
#pragma once

namespace reader {

struct timed_wait_steps {
    // True when input is there, or when asking failed (the read says why).
    bool (*ready)(void *context);
    // A clock in milliseconds that never goes back.
    unsigned long long (*now_ms)(void *context);
    // A short sleep between two checks.
    void (*pause)(void *context);
    void *context;
};

// True as soon as STEPS->ready is, false once MILLISECONDS have passed on
// STEPS->now_ms. Input already there counts even when no time is left.
bool wait_until_ready(const timed_wait_steps *steps, int milliseconds);

// What is left of a wait of MILLISECONDS begun at STARTED, at NOW: 0 once it
// has run out.
unsigned long milliseconds_left(unsigned long long started, unsigned long long now,
                                int milliseconds);

} // namespace reader

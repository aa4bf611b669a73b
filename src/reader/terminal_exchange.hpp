// What has passed between the program and a terminal that answers: the
// questions whose answers are owed, whether it answers, and its bracketed
// paste mode. The record sits in the terminal's own record (the platform's);
// its fields change only through the functions here, which are
// async-signal-safe, since the way out of the process (a signal handler) reads
// the owed answers and puts the paste mode back.
#pragma once

#include "decoder/key_decoder.hpp"

#include <csignal>

namespace reader {

// How long an answer is waited for once its question is asked, the start-up
// question's too. A terminal answers in under a millisecond on the same
// machine, in about 10 ms in the slowest emulator measured (up to 34 ms in a
// burst), and within a round trip across a network. Past it, the question is
// over: the clock decides as on a terminal that never answers.
inline constexpr int ANSWER_WAIT_MS = 1000;

// Whether the terminal answers: not known until its first answer or until
// the start-up question is over; a terminal whose answer did not come in
// time is silent until an answer comes again.
enum answering : std::sig_atomic_t { ANSWERS_UNKNOWN, ANSWERS, ANSWERS_SILENT };

// How the terminal reported its bracketed paste mode, as it was before the
// run switched it on.
enum paste_report : std::sig_atomic_t {
    PASTE_NOT_REPORTED,
    PASTE_WAS_SET,
    PASTE_WAS_RESET,
    PASTE_MODE_UNKNOWN, // the terminal has no such mode
};

// Every field is read by the signal handlers.
struct terminal_exchange {
    // Questions written, or being written, whose answers have not been read:
    // counted before the question goes out, so that no way out leaves one
    // for the shell.
    volatile std::sig_atomic_t answers_owed;
    volatile std::sig_atomic_t answering;      // an answering value
    volatile std::sig_atomic_t paste_found;    // a paste_report value
    volatile std::sig_atomic_t paste_switched; // the run has written paste mode on
    // When the last question left, on the reader's clock (its low bits): the
    // way out waits for owed answers until ANSWER_WAIT_MS after it.
    volatile std::sig_atomic_t asked_at;
    // The last question is written and may still be on its way out.
    volatile std::sig_atomic_t leaving;
    // What the reader's decoder is inside of, after the bytes it has taken,
    // so that the way out reads on from there: a paste stays a paste.
    volatile std::sig_atomic_t inside;
    volatile std::sig_atomic_t marker;
    volatile std::sig_atomic_t irregular;
    volatile std::sig_atomic_t answer_step;
    volatile std::sig_atomic_t answer_continuation;
};

// A question is about to be written at NOW: its answer is owed from here on.
void note_question(terminal_exchange *exchange, unsigned long long now);

// The question has left, at NOW: its answer is waited for from here.
void note_question_left(terminal_exchange *exchange, unsigned long long now);

// The way out begins at NOW: a question still leaving counts as left then.
void note_way_out(terminal_exchange *exchange, unsigned long long now);

// The question could not be written: nothing is owed for it.
void note_question_unwritten(terminal_exchange *exchange);

// Takes note of what the terminal answered, wherever it was read: an answer
// pays off a question owed, and the first paste mode report says what to put
// back.
void note_input(terminal_exchange *exchange, const decoder::terminal_input &input);

// The answer owed did not come in time: the terminal is silent until an
// answer comes.
void note_answer_overdue(terminal_exchange *exchange);

// Milliseconds left of the wait for the answers owed, at NOW on the clock
// the questions were asked by: 0 when none is owed or the wait is over.
int owed_answer_wait(const terminal_exchange *exchange, unsigned long long now);

// The reader's decoder has taken bytes and is now in STATE.
void note_decoding(terminal_exchange *exchange, const decoder::decoder_state &state);

// The decoder state the reader has, for reading on where it stopped.
decoder::decoder_state decoding_of(const terminal_exchange *exchange);

// The run is about to write bracketed paste mode on.
void note_paste_switched(terminal_exchange *exchange);

// Whether bracketed paste mode is the run's to switch off on a way out (and
// on again after a stop): the terminal reported it off, or did not report it
// (tmux, screen and mosh answer the device attributes but not the mode
// question). A shell switches the mode off before it runs a command, so the
// mode a program starts with is off.
bool paste_mode_ours(const terminal_exchange *exchange);

} // namespace reader

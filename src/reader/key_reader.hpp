// Input from a stream of bytes (a terminal, a pipe, a file): the decoder fed
// from a byte source, with what tells a lone ESC from the start of a sequence,
// and the exchange of questions and answers with a terminal that answers.
#pragma once

#include "decoder/key_decoder.hpp"

#include <csignal>
#include <cstddef>

namespace reader {

// How long an unfinished sequence waits, from when the bytes ran out, on a
// terminal that does not answer (elsewhere its answer decides). Terminal
// libraries wait 50 to 100 ms; we take the long end because a cursor key split
// after its ESC would quit the game, while a lone ESC 0.1 s late costs nothing.
inline constexpr int ESCAPE_WAIT_MS = 100;

// How long an answer is waited for once its question is asked, the start-up
// question's too. A terminal answers in under a millisecond on the same
// machine, in about 10 ms in the slowest emulator measured (up to 34 ms in a
// burst), and within a round trip across a network. Past it, the question is
// over: the clock decides as on a terminal that never answers.
inline constexpr int ANSWER_WAIT_MS = 1000;

struct byte_source {
    // Blocks for bytes: their count, 0 at the end of input, negative on failure.
    long (*read_bytes)(void *context, unsigned char *into, std::size_t room);
    // True when bytes are ready within the time, false when it ran out.
    bool (*wait_bytes)(void *context, int milliseconds);
    // Writes the device-attributes question, which the terminal answers after
    // everything it sent before: false (or no function) where it cannot be
    // asked, and the clock decides instead.
    bool (*ask_device_attributes)(void *context);
    // A clock in milliseconds that never goes back. Without one a wait that
    // runs out counts its whole time, and one that bytes end, none.
    unsigned long long (*now_ms)(void *context);
    void *context;
};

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

// Everything that has passed between the program and the terminal. Its one
// owner is this reader: only the functions below change it. The way out of
// the process (the signal handlers) reads the marked fields and counts owed
// answers off through note_input, which is async-signal-safe.
struct terminal_exchange {
    // ---- touched by the signal handlers too ----
    // Questions written, or being written, whose answers have not been read:
    // counted before the question goes out, so that no way out leaves one
    // for the shell.
    volatile std::sig_atomic_t answers_owed;
    volatile std::sig_atomic_t answering;      // an answering value
    volatile std::sig_atomic_t answered_once;  // any answer ever came
    volatile std::sig_atomic_t paste_found;    // a paste_report value
    volatile std::sig_atomic_t paste_switched; // the run has written paste mode on
    // When the last question was asked, on the source's clock (its low bits):
    // the way out waits for owed answers until ANSWER_WAIT_MS after it.
    volatile std::sig_atomic_t asked_at;
    // ---- the reader's alone ----
    // A question is out and its answer is waited for until the deadline; the
    // pending bytes from answer_from on came after it was asked.
    bool asked;
    unsigned long long deadline;
    std::size_t answer_from;
    // Bytes came after the last question was asked: only those are worth a
    // new one, so a paste whose end never comes asks once, not without end.
    bool fresh;
    // An answer too long to hold back, arriving inside a paste that the
    // decoder skips: followed here to its end, across reads.
    bool following;
    decoder::answer_scan long_answer;
};

// Room for an answer held back until it is whole; a longer one goes to the
// decoder, which follows it as a sequence of any length.
inline constexpr std::size_t LONGEST_ANSWER = 64;

struct key_reader {
    // Read but not yet decoded: room for the longest key and an answer behind it.
    unsigned char pending[decoder::LONGEST_SEQUENCE + LONGEST_ANSWER];
    std::size_t length;
    bool ended;
    // A string, a paste or an over-long sequence followed past the pending
    // bytes, however long it is.
    decoder::decoder_state decoding;
    // Once the answer is read, its length (0 before) and where it starts:
    // everything before it is whole.
    std::size_t answer_length;
    std::size_t decided_to;
    // The first pending bytes that came while the last input was being
    // decided by the clock or the answer: typed at a program that waited, so
    // the flush before the next wait keeps them.
    std::size_t kept;
    // When the reader began waiting for what is unfinished: the clock counts
    // from there, whatever wakes the wait meanwhile, until something is decoded.
    bool waiting;
    unsigned long long waiting_since;
    // The clock of a source without one: the waits that ran out, added up.
    unsigned long long waited_ms;
    terminal_exchange exchange;
};

// The next input, false once the input has ended or failed and every byte
// read before has been decoded. A string or a paste is read to its end within
// one call and gives one key, however long it is.
bool read_input(key_reader *reader, const byte_source *source, decoder::terminal_input *input);

// Asks the terminal for an answer, whose arrival decides what is unfinished
// before it, waited for up to ANSWER_WAIT_MS: false where the source has no
// answers.
bool ask_terminal(key_reader *reader, const byte_source *source);

// Takes note of what the terminal answered, wherever it was read: an answer
// ends the question it answers, and a paste mode report says what to put
// back. Async-signal-safe.
void note_input(terminal_exchange *exchange, const decoder::terminal_input &input);

// Milliseconds left of the wait for the answers owed, at NOW on the clock
// the questions were asked by: 0 when none is owed or the wait is over.
// Async-signal-safe.
int owed_answer_wait(const terminal_exchange *exchange, unsigned long long now);

// The run has written bracketed paste mode on (noted before the write).
void note_paste_switched(terminal_exchange *exchange);

// Whether bracketed paste mode is the run's to switch off on a way out (and
// on again after a stop): the terminal reported it off, or never answered
// anything. Where it answered but did not report the mode (tmux, screen),
// the mode may have been on, and is left as it is. Async-signal-safe.
bool paste_mode_ours(const terminal_exchange *exchange);

// Forgets the bytes read but not decoded: what a console's own flush leaves.
void discard_pending_bytes(key_reader *reader);

} // namespace reader

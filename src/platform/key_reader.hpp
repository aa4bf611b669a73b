// Input from a stream of bytes (a terminal, a pipe, a file): the decoder fed
// from a byte source, with what tells a lone ESC from the start of a sequence.
#pragma once

#include "platform/key_decoder.hpp"

#include <cstddef>

namespace platform {

// How long an unfinished sequence waits for the terminal's answer once it has
// asked. A terminal answers in under a millisecond on the same machine, in
// about 10 ms in the slowest emulator measured (up to 34 ms in a burst), and
// within a round trip across a network; one that has answered the start-up
// question within its bound answers this well inside it. Past it, the clock
// decides as on a terminal that never answers.
inline constexpr int ANSWER_WAIT_MS = 1000;

struct byte_source {
    // Blocks for bytes: their count, 0 at the end of input, negative on failure.
    long (*read_bytes)(void *context, unsigned char *into, std::size_t room);
    // True when bytes are ready within the time, false when it ran out.
    bool (*wait_bytes)(void *context, int milliseconds);
    // Asks the terminal for its device attributes, which it answers after
    // everything it sent before: true when asked, false (or no function) where
    // the terminal does not answer, and the clock decides instead.
    bool (*ask_answer)(void *context);
    // Told when an answer has been read, whether the reader asked for it or not.
    void (*took_answer)(void *context);
    void *context;
};

// Room for a terminal's answer: xterm's device attributes take 35 bytes.
inline constexpr std::size_t LONGEST_ANSWER = 64;

struct key_reader {
    // Read but not yet decoded: room for the longest key and an answer behind it.
    unsigned char pending[LONGEST_SEQUENCE + LONGEST_ANSWER];
    std::size_t length;
    bool ended;
    // A string, a paste or an over-long sequence followed past the pending
    // bytes, however long it is.
    decoder_state decoding;
    // The question asked and its answer not yet read; the pending bytes up to
    // answer_from were there before it was asked, the rest came after.
    bool asked;
    std::size_t answer_from;
    // Once read, the answer's length (0 before) and where it starts:
    // everything before it is whole.
    std::size_t answer_length;
    std::size_t decided_to;
};

// The next input, false once the input has ended or failed and every byte
// read before has been decoded. A string or a paste is read to its end within
// one call and gives one key, however long it is.
bool read_input(key_reader *reader, const byte_source *source, terminal_input *input);

// Asks the terminal for an answer, whose arrival decides what is unfinished
// before it: false where the source has no answers.
bool ask_terminal(key_reader *reader, const byte_source *source);

// The answer to the device-attributes question (ESC [ ? parameters c) found
// a byte at a time, across reads: how far it has got, 0 outside one.
struct answer_scan {
    unsigned char matched;
};

// Takes the next byte: true when it ends an answer. Async-signal-safe.
bool scan_answer(answer_scan *scan, unsigned char byte);

// Forgets the bytes read but not decoded: what a console's own flush leaves.
void discard_pending_bytes(key_reader *reader);

} // namespace platform

// Input from a stream of bytes (a terminal, a pipe, a file): the decoder fed
// from a byte source, with what tells a lone ESC from the start of a sequence,
// the exchange of questions and answers with a terminal that answers, and the
// flush's rule of what to keep.
#pragma once

#include "decoder/key_decoder.hpp"
#include "reader/answer_fence.hpp"
#include "reader/terminal_exchange.hpp"

#include <cstddef>

namespace reader {

// How long an unfinished sequence waits, from when the bytes ran out, on a
// terminal that does not answer (elsewhere its answer decides). libtermkey
// waits 50 ms and tmux 10 ms; we take the long end because a cursor key split
// after its ESC would quit the game, while a lone ESC 0.1 s late costs nothing.
inline constexpr int ESCAPE_WAIT_MS = 100;

struct byte_source {
    // Blocks for bytes: their count, 0 at the end of input, negative on failure.
    long (*read_bytes)(void *context, unsigned char *into, std::size_t room);
    // True when bytes are ready within the time, false when it ran out.
    bool (*wait_bytes)(void *context, int milliseconds);
    // Writes the device-attributes question, which the terminal answers after
    // everything it sent before, and returns once it has left the output
    // queue: false (or no function) where it cannot be asked, and the clock
    // decides instead.
    bool (*ask_device_attributes)(void *context);
    // A clock in milliseconds that never goes back. Without one a wait that
    // runs out counts its whole time, and one that bytes end, none.
    unsigned long long (*now_ms)(void *context);
    void *context;
    // The exchange with the terminal the bytes come from, where it can be
    // asked (with ask_device_attributes): the reader notes in it what is owed
    // and what came.
    terminal_exchange *exchange;
};

struct key_reader {
    // Read but not yet decoded: room for the longest key and an answer behind it.
    unsigned char pending[decoder::LONGEST_SEQUENCE + LONGEST_ANSWER];
    // Positions in the stream of bytes read, counted from its first byte:
    // pending[0] is the byte at decoded_to, and the bytes before read_to have
    // been read.
    unsigned long long decoded_to;
    unsigned long long read_to;
    bool ended;
    // A string, a paste or an over-long sequence followed past the pending
    // bytes, however long it is.
    decoder::decoder_state decoding;
    answer_fence fence;
    // The bytes before keep_to came while the last input was being decided
    // (by the clock, the answer, or the bytes after it): typed at a program
    // that waited, so the flush before the next wait keeps them.
    unsigned long long keep_to;
    // Bytes were read while the pending ones were unfinished.
    bool read_while_unfinished;
    // When the reader began waiting for what is unfinished: the clock counts
    // from there, whatever signal wakes the wait meanwhile, until a byte comes
    // or something is decoded.
    bool waiting;
    unsigned long long waiting_since;
    // The clock of a source without one: the waits that ran out, added up.
    unsigned long long waited_ms;
};

// The next input, false once the input has ended or failed and every byte
// read before has been decoded. A string or a paste is read to its end within
// one call and gives one key, however long it is.
bool read_input(key_reader *reader, const byte_source *source, decoder::terminal_input *input);

// Asks the terminal for an answer, whose arrival decides what is unfinished
// before it, waited for up to ANSWER_WAIT_MS: false where the source has no
// answers.
bool ask_terminal(key_reader *reader, const byte_source *source);

// The flush before a wait. It reads what is waiting and decodes it rather
// than throwing it away unseen, so that encoded Ctrl+C, Ctrl+\ and Ctrl+Z
// still act and a sequence that has begun arriving is finished, never cut in
// two. True when the flush keeps what is waiting: it came while the last
// input was being decided, so it was typed at a program that waited (the keys
// after an Alt key the clock ended), not while it was busy.
bool keeps_waiting_input(const key_reader *reader);

// The next input of what is waiting, which the flush drops once the caller
// has acted on an encoded signal key: false when nothing more is waiting.
bool read_waiting_input(key_reader *reader, const byte_source *source,
                        decoder::terminal_input *input);

// Takes note of the reports among the bytes read but not yet decoded, for a
// way out that will not decode them: an Esc that the answers decided leaves
// the paste mode report behind it.
void note_pending_reports(const key_reader *reader, const byte_source *source);

// Forgets the bytes read but not decoded: what a console's own flush leaves.
void discard_pending_bytes(key_reader *reader);

} // namespace reader

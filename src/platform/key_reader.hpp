// Keys from a stream of bytes (a terminal, a pipe, a file): the decoder fed
// from a byte source, with the wait that tells a lone ESC from a sequence.
#pragma once

#include "platform/key_decoder.hpp"

#include <cstddef>

namespace platform {

inline constexpr int INPUT_ENDED = -1;

struct byte_source {
    // Blocks for bytes: their count, 0 at the end of input, negative on failure.
    long (*read_bytes)(void *context, unsigned char *into, std::size_t room);
    // True when bytes are ready within the time, false when it ran out.
    bool (*wait_bytes)(void *context, int milliseconds);
    void *context;
};

struct key_reader {
    unsigned char pending[LONGEST_SEQUENCE]; // read but not yet decoded
    std::size_t length;
    bool ended;
    // A string, a paste or an over-long sequence followed past the pending
    // bytes, however long it is.
    decoder_state decoding;
};

// The next key, or INPUT_ENDED once the input has ended or failed and every
// byte read before has been decoded. A string or a paste is read to its end
// within one call and gives one key, however long it is.
int read_key(key_reader *reader, const byte_source *source);

// Forgets the bytes read but not decoded: part of discarding waiting input.
// What the decoder is inside of is kept (see the definition for why).
void discard_pending_bytes(key_reader *reader);

} // namespace platform

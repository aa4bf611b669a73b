// Turns the bytes a terminal sends into keys. No I/O here: the caller feeds the
// bytes it has and, when told more are needed, owns the wait for them.
#pragma once

#include "platform/virtual_keys.hpp"

#include <cstddef>

namespace platform {

// How long an unfinished sequence waits for each further byte. Terminal
// libraries wait 50 to 100 ms; we take the long end because a cursor key split
// after its ESC would quit the game, while a lone ESC 0.1 s late costs nothing.
inline constexpr int ESCAPE_WAIT_MS = 100;

// Longer than any key a terminal sends; a longer sequence is dropped as one key.
inline constexpr std::size_t LONGEST_SEQUENCE = 32;

enum class decode_status {
    key,       // a key; its bytes are consumed
    need_more, // nothing consumed: the bytes given are the start of a key
    skipped,   // bytes consumed inside a string, a paste or an over-long sequence
               // that goes on; what is left needs more bytes
};

struct decoded_key {
    decode_status status;
    // Bytes taken. A key that ends a string or a paste may take none: its
    // bytes went in the answers that skipped them.
    std::size_t consumed;
    virtual_key key;
};

// What the decoder is inside of between calls: strings, pastes and over-long
// sequences have no length limit, so they are followed through this, not kept
// in a buffer.
enum class sequence_kind : unsigned char {
    none,
    string,          // DCS, APC, PM, SOS: up to ST
    command_string,  // OSC: up to ST or BEL
    paste,           // bracketed paste: up to CSI 201 ~
    control_sequence // the rest of a control sequence too long to keep
};

struct decoder_state {
    sequence_kind inside;
    // Of an over-long control sequence, for telling a long reply: its private
    // marker (or 0), and whether an intermediate or a stray marker byte came.
    unsigned char marker;
    bool irregular;
};

// Decodes the key at the start of the bytes, which follow the bytes the state
// has seen. With final set no more bytes will come (the wait ran out or the
// input ended), so the answer is a key unless there is nothing at all to decode.
decoded_key decode_key(decoder_state *state, const unsigned char *bytes, std::size_t length,
                       bool final);

} // namespace platform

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

enum class decode_status { key, need_more };

struct decoded_key {
    decode_status status;
    std::size_t consumed; // bytes taken by the key; 0 with need_more
    virtual_key key;
};

// Decodes the key at the start of the bytes. With final set no more bytes will
// come (the wait ran out or the input ended), so the answer is always a key.
decoded_key decode_key(const unsigned char *bytes, std::size_t length, bool final);

} // namespace platform

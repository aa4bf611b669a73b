// What a received datagram says, as one line of safe text for the operator's
// terminal: bytes from the network never reach it raw.
#pragma once

#include <cstddef>

namespace monitor {

// Bytes shown of a longer payload; its full length is always given.
inline constexpr std::size_t SHOWN_BYTES = 64;
// Room for the longest description: SHOWN_BYTES escaped, four characters
// each at most, and the words around them.
inline constexpr std::size_t DESCRIPTION_SIZE = 4 * SHOWN_BYTES + 96;

// "blokan start \"gTs\"" for a control datagram; for anything else
// "not a control datagram, N bytes: \"...\"". No line end. TEXT holds SIZE
// bytes and is always terminated.
void describe_datagram(const unsigned char *bytes, std::size_t length, char *text,
                       std::size_t size);

} // namespace monitor

// One UTF-8 walker for whatever reads characters from a terminal's bytes: the
// key decoder, its answer scan and the keyboard layout table's characters.
#pragma once

#include <cstddef>

namespace decoder {

// The length a byte announces for the character it starts: 1 for ASCII and
// for a byte that starts no character.
inline std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

struct utf8_character {
    // The bytes it spans, a broken character as far as it goes; 0 while the
    // bytes end inside it.
    std::size_t length;
    // All its bytes came, and it is no longer form of a smaller code: code
    // holds its code point. A byte of 0x80 or more alone is never whole.
    bool whole;
    unsigned long code;
};

// The character that starts the LENGTH bytes (at least one).
inline utf8_character next_utf8_character(const unsigned char *bytes, std::size_t length) {
    static constexpr unsigned long LEAST_CODE_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
    const std::size_t wanted = utf8_length(bytes[0]);
    unsigned long code = wanted == 1 ? bytes[0] : bytes[0] & (0x7Fu >> wanted);
    std::size_t taken = 1;
    while (taken < wanted && taken < length && (bytes[taken] & 0xC0) == 0x80) {
        code = (code << 6) | (bytes[taken] & 0x3Fu);
        ++taken;
    }
    if (taken < wanted && taken == length) {
        return {0, false, 0};
    }
    const bool whole =
        wanted == 1 ? bytes[0] < 0x80 : taken == wanted && code >= LEAST_CODE_OF_LENGTH[wanted];
    return {taken, whole, whole ? code : 0};
}

} // namespace decoder

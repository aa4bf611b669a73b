// A control sequence parsed into one record: CSI (or SS3) marker parameters
// intermediates final. What the record means is decided elsewhere
// (sequence_meanings); this only says what its bytes are.
#pragma once

#include "decoder/decoder_inputs.hpp"

#include <cstddef>

namespace decoder {

constexpr bool is_marker(unsigned char byte) {
    return in_range(byte, '<', '?');
}

constexpr bool is_parameter(unsigned char byte) {
    return in_range(byte, 0x30, 0x3F);
}

constexpr bool is_intermediate(unsigned char byte) {
    return in_range(byte, 0x20, 0x2F);
}

constexpr bool is_final(unsigned char byte) {
    return in_range(byte, 0x40, 0x7E);
}

// As many parameters as any sequence we tell apart has: win32-input-mode's six.
inline constexpr std::size_t KEPT_PARAMETERS = 6;

struct control_sequence {
    bool ss3;                   // introduced by SS3: parameters and a final only
    unsigned char marker;       // '<' '=' '>' '?', or 0
    unsigned char intermediate; // the intermediate byte before the final, or 0
    std::size_t parameters;     // separated by ';'; 0 without any parameter byte
    std::size_t fields;         // parameters and their ':' sub-parameters
    // The first field of each parameter, 0 where omitted: code[:shifted:base] ;
    // modifiers[:event] ; text in the keyboard protocol.
    unsigned long parameter[KEPT_PARAMETERS];
    unsigned long base; // the key of the base layout: 0 when none is given
    unsigned long event;
    // A marker byte past the start, a second intermediate or a parameter
    // after one: no key, and no reply that is told apart.
    bool irregular;
    unsigned char final_byte; // 0 when the bytes ended first
    std::size_t length;       // bytes it spans so far
};

// Parses from START, past the introducer. SS3 takes parameters and a final
// only: any other byte ends it.
void parse_control_sequence(const unsigned char *bytes, std::size_t length, std::size_t start,
                            bool ss3, control_sequence *sequence);

} // namespace decoder

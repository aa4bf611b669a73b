// What the decoder's parts share: the bytes that introduce and end sequences,
// and the inputs they answer with. Internal to the decoder.
#pragma once

#include "platform/key_decoder.hpp"

namespace platform {

inline constexpr unsigned char ESC = 0x1B;
inline constexpr unsigned char BEL = 0x07;

// The 8-bit forms of the introducers, and of ST.
inline constexpr unsigned char C1_CSI = 0x9B;
inline constexpr unsigned char C1_SS3 = 0x8F;
inline constexpr unsigned char C1_DCS = 0x90;
inline constexpr unsigned char C1_OSC = 0x9D;
inline constexpr unsigned char C1_PM = 0x9E;
inline constexpr unsigned char C1_APC = 0x9F;
inline constexpr unsigned char C1_SOS = 0x98;
inline constexpr unsigned char C1_ST = 0x9C;

constexpr bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

constexpr terminal_input key_input(virtual_key key) {
    return {input_kind::key, key, terminal_reply::other, signal_key::interrupt};
}

constexpr terminal_input reply_input(terminal_reply reply) {
    return {input_kind::reply, 0, reply, signal_key::interrupt};
}

constexpr terminal_input signal_input(signal_key signal) {
    return {input_kind::signal, 0, terminal_reply::other, signal};
}

inline constexpr terminal_input NO_INPUT{input_kind::nothing, 0, terminal_reply::other,
                                         signal_key::interrupt};
inline constexpr terminal_input OTHER_KEY = key_input(KEY_OTHER);

// The key of a character that is one byte: what the byte form and the
// protocols that name a character both mean.
virtual_key byte_key(unsigned char byte);

} // namespace platform

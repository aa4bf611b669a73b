// What the decoder's parts share: byte ranges and the inputs their steps
// give. Internal to the decoder.
#pragma once

#include "decoder/key_decoder.hpp"

namespace decoder {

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

} // namespace decoder

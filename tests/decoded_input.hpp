// What the key decoder decoded, as the decoder's tests and its fuzz target
// compare it: the kind and the key, reply or signal it names.
#pragma once

#include "platform/key_decoder.hpp"

#include <ostream>

namespace decoded {

// A decoded input cut down to two values, so that one comparison serves every kind. The number
// means something only beside its kind: a key's code, or the value of a reply or signal
// enumerator.
struct input {
    platform::input_kind kind;
    int what;
    bool operator==(const input &) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of the type it prints.
inline void PrintTo(const input &decoded, std::ostream *out) {
    // Indexed by the kind's numeric value: the names must follow the order of the enumerators, and
    // a new kind needs its name here.
    static const char *const KINDS[] = {"key", "reply", "signal", "nothing"};
    *out << KINDS[static_cast<int>(decoded.kind)] << " " << decoded.what;
}

// Reads only the member that the kind selects, so whatever the other members hold cannot make two
// inputs differ.
inline input as_input(const platform::terminal_input &decoded) {
    switch (decoded.kind) {
    case platform::input_kind::key:
        return {decoded.kind, decoded.key};
    case platform::input_kind::reply:
        return {decoded.kind, static_cast<int>(decoded.reply)};
    case platform::input_kind::signal:
        return {decoded.kind, static_cast<int>(decoded.signal)};
    case platform::input_kind::nothing:
        break;
    }
    // The number is fixed at 0 because the comparison looks at it for this kind too: the result
    // has to equal NOTHING.
    return {platform::input_kind::nothing, 0};
}

constexpr input key(platform::virtual_key code) {
    return {platform::input_kind::key, code};
}

constexpr input reply(platform::terminal_reply what) {
    return {platform::input_kind::reply, static_cast<int>(what)};
}

constexpr input signal(platform::signal_key what) {
    return {platform::input_kind::signal, static_cast<int>(what)};
}

constexpr input NOTHING{platform::input_kind::nothing, 0};
constexpr input ESCAPE = key(platform::KEY_ESCAPE);
constexpr input UP = key(platform::KEY_UP);
constexpr input DOWN = key(platform::KEY_DOWN);
constexpr input LEFT = key(platform::KEY_LEFT);
constexpr input RIGHT = key(platform::KEY_RIGHT);
constexpr input S = key(platform::KEY_S);
constexpr input SPACE = key(platform::KEY_SPACE);
constexpr input OTHER = key(platform::KEY_OTHER);
constexpr input INTERRUPT = signal(platform::signal_key::interrupt);
constexpr input QUIT_SIGNAL = signal(platform::signal_key::quit);
constexpr input SUSPEND = signal(platform::signal_key::suspend);
// Differs from OTHER by its kind, even where the two numbers are the same.
constexpr input OTHER_REPLY = reply(platform::terminal_reply::other);
constexpr input ATTRIBUTES_REPLY = reply(platform::terminal_reply::device_attributes);
constexpr input PASTE_SET = reply(platform::terminal_reply::paste_mode_set);
constexpr input PASTE_RESET = reply(platform::terminal_reply::paste_mode_reset);
constexpr input PASTE_UNKNOWN = reply(platform::terminal_reply::paste_mode_unknown);

} // namespace decoded

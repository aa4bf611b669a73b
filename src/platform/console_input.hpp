// Console input as the key wait sees it on every platform: the input handle,
// discarding what is waiting, reading one input event.
#pragma once

#include "decoder/key_decoder.hpp"
#include "decoder/virtual_keys.hpp"

#include <cstdint>

namespace platform {

using input_handle = std::intptr_t;

// The event type of a keyboard event, as the Windows console numbers it.
inline constexpr unsigned short INPUT_KEY_EVENT = 1;

struct input_event {
    unsigned short event_type;
    bool key_down;
    decoder::virtual_key key;
};

// A decoded input as the console's event: anything but a key press is no
// key-down, as a key-up record is none.
inline input_event event_of(const decoder::terminal_input &input) {
    const bool key_down = input.kind == decoder::input_kind::key;
    return input_event{INPUT_KEY_EVENT, key_down, key_down ? input.key : decoder::virtual_key{0}};
}

// Standard input. On a terminal the first call also switches it to
// key-at-a-time mode, which is put back on every way out of the process.
input_handle get_input_handle();

// Discards every input event that is waiting. Input that is not interactive
// (a pipe, a file) is kept: every key in it is meant.
void flush_input(input_handle input);

// Blocks for one input event; false once the input has ended or failed.
bool read_input_event(input_handle input, input_event *event);

} // namespace platform

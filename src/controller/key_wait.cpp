#include "controller/key_wait.hpp"

#include "platform/console_input.hpp"

namespace controller {

// The next wait's flush is done already: the first wait's, before the help line.
static bool next_wait_flushed = false;

void prepare_key_waits() {
    platform::flush_input(platform::get_input_handle());
    next_wait_flushed = true;
}

decoder::virtual_key wait_key_down() {
    const platform::input_handle input = platform::get_input_handle();
    platform::input_event event{};
    // One flush at the start of the wait keeps the game in step with the keys:
    // what queued while the last key was sent is not replayed.
    if (!next_wait_flushed) {
        platform::flush_input(input);
    }
    next_wait_flushed = false;
    for (;;) {
        if (!platform::read_input_event(input, &event)) {
            return INPUT_ENDED;
        }
        const bool key_down = event.event_type == platform::INPUT_KEY_EVENT && event.key_down;
        // Code 0 names no key (and stands for the end of input here).
        if (key_down && event.key != INPUT_ENDED && !decoder::is_modifier_key(event.key)) {
            return event.key;
        }
        // Anything else (a key release, a modifier's key-down, a reply, any
        // other record) starts no wait of its own and is read past with no
        // new flush: a flush here would drop a key pressed while we wait.
    }
}

} // namespace controller

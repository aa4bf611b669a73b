#include "controller/key_wait.hpp"

#include "platform/console_input.hpp"

namespace controller {

virtual_key wait_key_down() {
    const platform::input_handle input = platform::get_input_handle();
    platform::input_event event{};
    bool flush = true;
    for (;;) {
        // Flushing before every read, also after a rejected event, keeps the
        // game in step with the keys: nothing queued while busy is replayed.
        if (flush) {
            platform::flush_input(input);
        }
        if (!platform::read_input_event(input, &event)) {
            return INPUT_ENDED;
        }
        const bool key_down = event.event_type == platform::INPUT_KEY_EVENT && event.key_down;
        // Code 0 names no key (and stands for the end of input here).
        if (key_down && event.key != INPUT_ENDED && !platform::is_modifier_key(event.key)) {
            return event.key;
        }
        // A console may deliver a modifier's key-down together with the key
        // it modifies (Shift with S): a flush after it would lose that key.
        flush = !key_down;
    }
}

} // namespace controller

#include "controller/key_binding.hpp"

#include "platform/console_input.hpp"

namespace controller {

int wait_key_down() {
    const platform::input_handle input = platform::get_input_handle();
    platform::input_event event{};
    for (;;) {
        // Flushing before every read, also after a rejected event, keeps the
        // game in step with the keys: nothing queued while busy is replayed.
        platform::flush_input(input);
        if (!platform::read_input_event(input, &event)) {
            return INPUT_ENDED;
        }
        if (event.event_type == platform::INPUT_KEY_EVENT && event.key_down) {
            return event.key;
        }
    }
}

} // namespace controller

/*
 * Looks a key up by scanning the binding table in order; the first match wins.
 */
#include "controller/key_binding.hpp"

namespace controller {

char command_for_key(decoder::virtual_key key) {
    for (const key_command &binding : BINDINGS) {
        if (binding.key == key) {
            return binding.command_letter;
        }
    }
    return NO_COMMAND;
}

} // namespace controller

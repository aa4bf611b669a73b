#include "controller/key_binding.hpp"

#include "link/control_datagram.hpp"

namespace controller {

struct key_command {
    virtual_key key;
    char command_letter;
};

static constexpr key_command BINDINGS[] = {
    {platform::KEY_ESCAPE, control_link::COMMAND_QUIT},
    {platform::KEY_SPACE, control_link::COMMAND_DROP},
    {platform::KEY_LEFT, control_link::COMMAND_LEFT},
    {platform::KEY_UP, control_link::COMMAND_UP},
    {platform::KEY_RIGHT, control_link::COMMAND_RIGHT},
    {platform::KEY_DOWN, control_link::COMMAND_DOWN},
    {platform::KEY_S, control_link::COMMAND_START},
};

char command_for_key(virtual_key key) {
    for (const key_command &binding : BINDINGS) {
        if (binding.key == key) {
            return binding.command_letter;
        }
    }
    return NO_COMMAND;
}

} // namespace controller

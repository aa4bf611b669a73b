// Keys in, command letters out.
#pragma once

#include "link/control_datagram.hpp"
#include "platform/virtual_keys.hpp"

namespace controller {

using platform::virtual_key;

// The key that ends the run once its command has gone.
inline constexpr virtual_key QUIT_KEY = platform::KEY_ESCAPE;

inline constexpr char NO_COMMAND = '\0';

// A bound key, its command and the name the help and the documents give it.
struct key_command {
    virtual_key key;
    char command_letter;
    const char *key_name;
};

// The binding table: a new bound key is one row here (and its letter, with
// its word, in the link's command table). The key help is written from it,
// and a test holds the documents to it.
inline constexpr key_command BINDINGS[] = {
    {platform::KEY_S, control_link::COMMAND_START, "S"},
    {platform::KEY_LEFT, control_link::COMMAND_LEFT, "Left"},
    {platform::KEY_RIGHT, control_link::COMMAND_RIGHT, "Right"},
    {platform::KEY_UP, control_link::COMMAND_UP, "Up"},
    {platform::KEY_DOWN, control_link::COMMAND_DOWN, "Down"},
    {platform::KEY_SPACE, control_link::COMMAND_DROP, "Space"},
    {platform::KEY_ESCAPE, control_link::COMMAND_QUIT, "Esc"},
};

// The command letter bound to the key, or NO_COMMAND. Only the key counts:
// modifiers, characters and repeat counts never change a binding.
char command_for_key(virtual_key key);

} // namespace controller

// Keys in, command letters out.
#pragma once

#include "decoder/virtual_keys.hpp"
#include "link/control_datagram.hpp"

namespace controller {

using decoder::virtual_key;

// The key that ends the run once its command has gone.
inline constexpr decoder::virtual_key QUIT_KEY = decoder::KEY_ESCAPE;

inline constexpr char NO_COMMAND = '\0';

// A bound key, its command and the name the help and the documents give it.
struct key_command {
    decoder::virtual_key key;
    char command_letter;
    const char *key_name;
};

// The binding table: a new bound key is one row here (and its letter, with
// its word, in the link's command table). The key help is written from it,
// and a test holds the documents to it.
inline constexpr key_command BINDINGS[] = {
    {decoder::KEY_S, control_link::COMMAND_START, "S"},
    {decoder::KEY_LEFT, control_link::COMMAND_LEFT, "Left"},
    {decoder::KEY_RIGHT, control_link::COMMAND_RIGHT, "Right"},
    {decoder::KEY_UP, control_link::COMMAND_UP, "Up"},
    {decoder::KEY_DOWN, control_link::COMMAND_DOWN, "Down"},
    {decoder::KEY_SPACE, control_link::COMMAND_DROP, "Space"},
    {decoder::KEY_ESCAPE, control_link::COMMAND_QUIT, "Esc"},
};

// The command letter bound to the key, or NO_COMMAND. Only the key counts:
// modifiers, characters and repeat counts never change a binding.
char command_for_key(decoder::virtual_key key);

} // namespace controller

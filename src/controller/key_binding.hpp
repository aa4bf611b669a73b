// Keys in, command letters out.
#pragma once

#include "platform/virtual_keys.hpp"

namespace controller {

using platform::virtual_key;

// The key that ends the run once its command has gone.
inline constexpr virtual_key QUIT_KEY = platform::KEY_ESCAPE;

inline constexpr char NO_COMMAND = '\0';

// Returned by wait_key_down when the input has ended or can no longer be read:
// 0 is no Windows virtual-key code.
inline constexpr virtual_key INPUT_ENDED = 0;

// Blocks until a key goes down and yields its virtual-key code. Input that was
// already waiting is discarded before every read, so that keys pressed while
// the program was busy are never replayed late.
virtual_key wait_key_down();

// The command letter bound to the key, or NO_COMMAND. Only the key counts:
// modifiers, characters and repeat counts never change a binding.
char command_for_key(virtual_key key);

} // namespace controller

// Key-at-a-time mode for a POSIX terminal, and putting the terminal back.
#pragma once

namespace platform {

// Switches the terminal to key-at-a-time mode once; from then on the saved mode
// is put back at exit and on every signal that ends or stops the process.
void enter_key_mode(int terminal);

} // namespace platform

// The POSIX terminal while keyremote runs: key mode, the questions written to
// the terminal and the answers still owed, bracketed paste, and the signals.
// Every change made here is put back on every way out of the process.
#pragma once

#include "reader/key_reader.hpp"

namespace platform {

// Switches the terminal to key-at-a-time mode and asks how it handles
// pastes: true when it takes questions, and the question every terminal
// answers last may follow. Nothing waits for the answers: keys typed
// meanwhile are read, and the reader takes the answers whenever they come.
bool take_terminal(int fd);

// Switches bracketed paste on, once its mode as found has been asked.
void switch_paste_mode_on();

// What the key reader reads the terminal through: it asks the terminal for
// an answer where the terminal gives one.
const reader::byte_source *terminal_bytes();

// Does what the terminal meant by input that is no key press: raises the
// signal of an encoded Ctrl+C, Ctrl+\ or Ctrl+Z.
void act_on_input(const decoder::terminal_input &input);

} // namespace platform

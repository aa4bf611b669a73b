// The POSIX terminal while keyremote runs: key mode, the questions asked of the
// terminal and the answers still owed, bracketed paste, and the flush. Every
// change made here is put back on every way out of the process.
#pragma once

#include "reader/key_reader.hpp"

namespace platform {

// Switches the terminal to key-at-a-time mode, asks it how it handles pastes
// and whether it answers, and switches bracketed paste on at once. Nothing
// waits for the answers: keys typed meanwhile are read, and the reader takes
// the answers whenever they come.
void take_terminal(int terminal, reader::key_reader *reader);

// What the key reader reads the terminal through: it asks the terminal for
// an answer where the terminal gives one.
const reader::byte_source *terminal_bytes();

// Discards the input that is waiting. It is read and decoded, not thrown
// away unseen, so that encoded Ctrl+C, Ctrl+\ and Ctrl+Z still act and a
// sequence that has begun arriving is finished, never cut in two.
void discard_waiting_input(reader::key_reader *reader);

// Does what the terminal meant by input that is no key press: raises the
// signal of an encoded Ctrl+C, Ctrl+\ or Ctrl+Z.
void act_on_input(const decoder::terminal_input &input);

} // namespace platform

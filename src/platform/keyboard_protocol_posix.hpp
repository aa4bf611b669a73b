// The keyboard protocol of terminals that can send every key unambiguously
// (Esc as CSI 27 u, with no wait behind it): asking the terminal at key-mode
// entry, pushing its first mode for the run and popping it on the way out,
// and what the protocol sends besides key presses.
#pragma once

#include "platform/key_reader.hpp"

namespace platform {

// How long the start-up question waits for an answer, and for the second
// answer after the first. A terminal on the same machine answers within a
// millisecond, one across a network within a round trip, which this covers
// for all but the slowest links. A terminal that never answers (a bare
// pseudo-terminal, a serial line) costs this once, before the first key: too
// short for a player to notice. A later answer only means Esc keeps its wait.
inline constexpr int KEYBOARD_ANSWER_WAIT_MS = 250;

// Asks the terminal whether it speaks the protocol and, when it does, pushes
// the mode that tells Esc apart. A key typed before the answers ends the
// question and is dropped, as the flush before the first read would drop it.
void ask_keyboard_protocol(int terminal, key_reader *reader, const byte_source *source);

// Pushes the mode again (key mode back on after a stop) where the terminal
// speaks the protocol. Async-signal-safe.
void push_keyboard_mode();

// Pops the mode if it is pushed, on the way out and before a stop.
// Async-signal-safe.
void pop_keyboard_mode();

// Does what the terminal meant by a key that is not a key press: raises the
// signal of an encoded Ctrl+C, Ctrl+\ or Ctrl+Z, and notes the answers to
// the start-up question.
void act_on_protocol_key(int key);

// True while the start-up question may still be answered.
bool answer_outstanding();

// Reads and drops every key waiting, finishing a sequence that has begun
// arriving: the flush while an answer may still come, so that a reply cut
// in two is never taken for keys.
void skip_waiting_keys(key_reader *reader, const byte_source *source);

} // namespace platform

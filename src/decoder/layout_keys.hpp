// What keys a terminal's characters come from where the keyboard layout is
// not Latin. On Windows the S key is the S key on every layout; a terminal
// sends the character the layout puts there, so the characters of the S key
// are told apart here.
#pragma once

#include "decoder/virtual_keys.hpp"

#include <cstddef>

namespace decoder {

// True for a character of a script other than Latin: not ASCII, not a Latin
// letter, not a Latin-1 sign, and not one of the private-use numbers that the
// keyboard protocol gives keys without a character (the keypad's arrows).
bool is_non_latin_character(unsigned long code);

// True for a character that only the S key of some layout gives.
bool is_s_key_character(unsigned long code);

// The key of a character beyond ASCII: S for the characters of the S key,
// Space for the no-break spaces, else a non-command key.
virtual_key character_key(unsigned long code);

// The code that names the key in the keyboard protocol's code:shifted:base
// form (BASE 0 when none came): a non-Latin character is its base-layout key
// where one is given, and the S key's character is S; a Latin code is the
// label's own key, as Windows follows the label.
unsigned long layout_key_code(unsigned long code, unsigned long base);

} // namespace decoder

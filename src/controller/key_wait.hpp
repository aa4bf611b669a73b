// The wait for the next key press.
#pragma once

#include "decoder/virtual_keys.hpp"

namespace controller {

using decoder::virtual_key;

// Returned by wait_key_down when the input has ended or can no longer be read:
// 0 is no Windows virtual-key code.
inline constexpr decoder::virtual_key INPUT_ENDED = 0;

// Readies the key input before the help line shows: key mode on a terminal,
// and the first wait's flush, so that a key typed once the line shows is
// read while what was typed before the program started is still dropped.
void prepare_key_waits();

// Blocks until a key goes down and yields its virtual-key code. Input already
// waiting when the wait starts is discarded, so that keys pressed while the
// program was busy are never replayed late.
decoder::virtual_key wait_key_down();

} // namespace controller

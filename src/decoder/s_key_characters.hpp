// The characters the S key gives in the non-Latin keyboard layouts, where no
// other key of a common layout gives them. Generated from xkb-data's symbols
// by tools/s_key_table, so that the program reads no file when it runs.
#pragma once

#include <span>

namespace decoder {

// In ascending order.
extern const std::span<const char32_t> S_KEY_CHARACTERS;

} // namespace decoder

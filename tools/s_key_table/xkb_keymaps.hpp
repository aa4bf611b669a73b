// The keyboard layouts as libxkbcommon compiles them from xkb-data.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace s_key_table {

// By key name ("AC02"): the character of each level of the first layout
// group, 0 where a level gives none (no keysym, several, or one that is no
// character).
using layout_keys = std::map<std::string, std::vector<char32_t>>;

// The keys of LAYOUT (its default variant) under the evdev rules, compiled
// from the xkb-data in XKB_FOLDER alone; false when it does not compile.
bool load_layout(const std::string &xkb_folder, const std::string &layout, layout_keys *keys);

} // namespace s_key_table

// Reads the keyboard layouts of xkb-data's symbols files: what each key gives
// in the first group, its includes resolved, as the X server would merge them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace s_key_table {

// By key name ("AC02"): the keysym names of its levels in the first group,
// "" where a level has none.
using layout_keys = std::map<std::string, std::vector<std::string>>;

// The keys of LAYOUT's VARIANT ("" for its default) under SYMBOLS_FOLDER;
// false when its file or section cannot be read.
bool load_layout(const std::string &symbols_folder, const std::string &layout,
                 const std::string &variant, layout_keys *keys);

} // namespace s_key_table

// The character each keysym name stands for, from X's keysym definitions.
#pragma once

#include <map>
#include <string>

namespace s_key_table {

struct keysym_characters {
    std::map<std::string, char32_t> by_name;
    std::map<unsigned long, char32_t> by_value; // keysyms written as numbers
};

// Reads keysymdef.h; false when it cannot be read or holds no character.
bool load_keysym_characters(const std::string &path, keysym_characters *characters);

// The character of a keysym as a symbols file writes it (a name, U+hex as
// "U0441", or a number); 0 for none.
char32_t keysym_character(const keysym_characters &characters, const std::string &keysym);

} // namespace s_key_table

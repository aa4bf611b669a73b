/*
 * Builds two lookup tables from the #define lines of a keysym header, one by name and one by
 * number, and answers from them which character a keysym gives. load_keysym_characters has to fill
 * the tables before keysym_character can resolve names and low numbers; the U and high-number
 * forms are computed from the text alone.
 */
#include "s_key_table/keysym_characters.hpp"

#include <cstdlib>
#include <fstream>

namespace s_key_table {

// Keysyms from this value on are the Unicode character of value - this.
static constexpr unsigned long UNICODE_KEYSYM_BASE = 0x1000000;

static bool parse_hex(const std::string &text, unsigned long *value) {
    // Checked beforehand because strtoul would also take leading spaces, a sign or a 0x prefix,
    // and would stop silently at the first wrong character.
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    *value = std::strtoul(text.c_str(), nullptr, 16);
    return true;
}

// One definition: #define XK_name 0xvalue  /* U+hex NAME */, the U+ in
// parentheses where the character is only close to the keysym's meaning.
static void read_definition(const std::string &line, keysym_characters *characters) {
    static const std::string PREFIX = "#define XK_";
    if (line.compare(0, PREFIX.size(), PREFIX) != 0) {
        return;
    }
    const std::size_t name_end = line.find_first_of(" \t", PREFIX.size());
    // A find that starts at npos gives npos again, so a missing part carries through these
    // searches and one test below catches it.
    const std::size_t value_start = line.find("0x", name_end);
    const std::size_t comment = line.find("/*", name_end);
    const std::size_t unicode = line.find("U+", comment);
    if (name_end == std::string::npos || value_start == std::string::npos ||
        comment == std::string::npos || unicode == std::string::npos) {
        return;
    }
    const std::size_t value_end = line.find_first_of(" \t", value_start);
    const std::size_t unicode_end = line.find_first_not_of("0123456789ABCDEFabcdef", unicode + 2);
    unsigned long value = 0;
    unsigned long code = 0;
    if (!parse_hex(line.substr(value_start + 2, value_end - value_start - 2), &value) ||
        !parse_hex(line.substr(unicode + 2, unicode_end - unicode - 2), &code)) {
        return;
    }
    characters->by_name[line.substr(PREFIX.size(), name_end - PREFIX.size())] = code;
    characters->by_value.emplace(value, code);
}

bool load_keysym_characters(const std::string &path, keysym_characters *characters) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        read_definition(line, characters);
    }
    // A file that does not open yields no lines and so ends here too. The tables are added to, not
    // cleared, so they must come in empty for this result to speak of the file.
    return !characters->by_name.empty();
}

char32_t keysym_character(const keysym_characters &characters, const std::string &keysym) {
    unsigned long value = 0;
    // Names that merely begin with U, such as "Udiaeresis", fail the hex test and go on to the
    // lookup by name, as does "U" alone.
    if (keysym.size() > 1 && keysym[0] == 'U' && parse_hex(keysym.substr(1), &value)) {
        return static_cast<char32_t>(value);
    }
    if (keysym.compare(0, 2, "0x") == 0 && parse_hex(keysym.substr(2), &value)) {
        // 0x1000441 gives 0x441 by subtraction; a smaller value such as 0x6d3 needs the table.
        if (value >= UNICODE_KEYSYM_BASE) {
            return static_cast<char32_t>(value - UNICODE_KEYSYM_BASE);
        }
        const auto found = characters.by_value.find(value);
        return found != characters.by_value.end() ? found->second : 0;
    }
    const auto found = characters.by_name.find(keysym);
    return found != characters.by_name.end() ? found->second : 0;
}

} // namespace s_key_table

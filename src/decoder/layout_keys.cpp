#include "decoder/layout_keys.hpp"

#include "decoder/s_key_characters.hpp"

#include <algorithm>

namespace decoder {

struct code_range {
    unsigned long first;
    unsigned long last;
};

// Below 0x250: ASCII, Latin-1 and Latin Extended-A and -B, signs included.
// Then the blocks of Latin letters, and the protocol's private-use key numbers.
static constexpr code_range LATIN_OR_NO_CHARACTER[] = {
    {0x0000, 0x02AF}, // up to the IPA extensions
    {0x1D00, 0x1DBF}, // phonetic extensions
    {0x1E00, 0x1EFF}, // Latin Extended Additional
    {0x2C60, 0x2C7F}, // Latin Extended-C
    {0xA720, 0xA7FF}, // Latin Extended-D
    {0xAB30, 0xAB6F}, // Latin Extended-E
    {0xE000, 0xF8FF}, // private use: the keyboard protocol's keys without a character
    {0xFB00, 0xFB06}, // Latin ligatures
    {0xFF21, 0xFF3A}, // fullwidth capitals
    {0xFF41, 0xFF5A}, // fullwidth small letters
};

static constexpr unsigned long LAST_CODE_POINT = 0x10FFFF;
static constexpr unsigned long S_CODE = 's';

bool is_non_latin_character(unsigned long code) {
    if (code > LAST_CODE_POINT) {
        return false;
    }
    return std::none_of(
        std::begin(LATIN_OR_NO_CHARACTER), std::end(LATIN_OR_NO_CHARACTER),
        [code](const code_range &range) { return code >= range.first && code <= range.last; });
}

bool is_s_key_character(unsigned long code) {
    return std::binary_search(S_KEY_CHARACTERS.begin(), S_KEY_CHARACTERS.end(),
                              static_cast<char32_t>(code));
}

// The space bar with a modifier: xterm's Alt+Space, AltGr+Space and
// Shift+AltGr+Space in several European layouts.
static constexpr unsigned long NO_BREAK_SPACES[] = {0x00A0, 0x202F};

virtual_key character_key(unsigned long code) {
    if (std::find(std::begin(NO_BREAK_SPACES), std::end(NO_BREAK_SPACES), code) !=
        std::end(NO_BREAK_SPACES)) {
        return KEY_SPACE;
    }
    return is_s_key_character(code) ? KEY_S : KEY_OTHER;
}

unsigned long layout_key_code(unsigned long code, unsigned long base) {
    if (!is_non_latin_character(code)) {
        return code;
    }
    if (base != 0) {
        return base;
    }
    return is_s_key_character(code) ? S_CODE : code;
}

} // namespace decoder

// The keys every real terminal is typed at with, as X names them, and the
// datagram each must give in blokan mode ("" for none). Esc ends every table.
#pragma once

#include "shared/case_table.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace realterm {

using case_table::PrintTo;

struct key_case {
    const char *modifier; // held while the key is pressed, or nullptr
    const char *key;
    const char *datagram;
    // Ctrl-Z: a terminal that sends it as a byte has the line discipline take
    // it, so no read of the program's follows it.
    bool never_read = false;
};

struct key_table {
    const char *name;
    bool caps_lock; // the table is typed with Caps Lock on
    std::vector<key_case> keys;
    // The keyboard layout the display is switched to first (nullptr: the
    // display's own, us), and the keysym of its S key.
    const char *layout = nullptr;
    const char *s_key = "s";
    // The locale of a player of that layout ("ru_RU"), in UTF-8: Wine takes
    // its console's code page from it.
    const char *locale = nullptr;
};

inline std::string key_label(const key_case &c) {
    return c.modifier != nullptr ? std::string(c.modifier) + "+" + c.key : std::string(c.key);
}

inline constexpr char QUIT_DATAGRAM[] = "gTq";

inline std::vector<key_case> bound_keys_with(const char *modifier) {
    return {{modifier, "s", "gTs"},    {modifier, "Up", "gTu"},    {modifier, "Down", "gTd"},
            {modifier, "Left", "gTl"}, {modifier, "Right", "gTr"}, {modifier, "space", "gTm"}};
}

inline const std::vector<key_table> &key_tables() {
    static const std::vector<key_table> tables{
        {"BoundKeys", false, bound_keys_with(nullptr)},
        {"WithShift", false, bound_keys_with("shift")},
        {"WithCtrl", false, bound_keys_with("ctrl")},
        {"WithAlt", false, bound_keys_with("alt")},
        {"WithCapsLock",
         true,
         {{nullptr, "s", "gTs"},
          {"shift", "s", "gTs"},
          {nullptr, "Up", "gTu"},
          {nullptr, "space", "gTm"}}},
        // The run is the terminal's own command, which no shell can stop: Ctrl-Z
        // stops nothing, and the keys after it must still arrive one by one.
        {"CtrlZWhereNothingCanStop",
         false,
         {{"ctrl", "z", "", true}, {nullptr, "s", "gTs"}, {nullptr, "Up", "gTu"}}},
        // F4 ends in S in the legacy encoding (ESC O S): it is not S.
        {"SendNothing",
         false,
         {{nullptr, "F1", ""},
          {nullptr, "F4", ""},
          {nullptr, "F5", ""},
          {nullptr, "Home", ""},
          {nullptr, "Return", ""},
          {nullptr, "a", ""},
          {nullptr, "7", ""},
          {nullptr, "Tab", ""},
          {"shift", "F1", ""}}},
    };
    return tables;
}

// The non-Latin layouts, each typed by the keysyms it gives: the S key with
// and without Shift, a key of the same script that is not S, and the keys
// that every layout shares.
inline std::vector<key_case> layout_keys(const char *s_key, const char *other_key) {
    return {{nullptr, s_key, "gTs"},
            {"shift", s_key, "gTs"},
            {nullptr, other_key, ""},
            {nullptr, "Up", "gTu"},
            {nullptr, "space", "gTm"}};
}

inline const std::vector<key_table> &layout_tables() {
    static const std::vector<key_table> tables{
        // The C key of Russian gives what the S key of Macedonian and Serbian
        // gives: not S.
        {"Russian", false, layout_keys("Cyrillic_yeru", "Cyrillic_es"), "ru", "Cyrillic_yeru",
         "ru_RU"},
        {"Ukrainian", false, layout_keys("Ukrainian_i", "Cyrillic_ef"), "ua", "Ukrainian_i",
         "uk_UA"},
        // Shift+W gives the capital sigma too: a start accepted there.
        {"Greek", false, layout_keys("Greek_sigma", "Greek_finalsmallsigma"), "gr", "Greek_sigma",
         "el_GR"},
        // Hebrew's Shift+S is a Latin S.
        {"Hebrew", false, layout_keys("hebrew_dalet", "hebrew_samech"), "il", "hebrew_dalet",
         "he_IL"},
    };
    return tables;
}

} // namespace realterm

/*
 * Compiles one layout with libxkbcommon and records the character that each level of a key gives.
 * load_layout builds a context, then a keymap, and has the library call read_key for each key; the
 * key_walk passed as user data is how read_key reaches the caller's map. A layout that fails to
 * compile leaves that map untouched.
 */
#include "s_key_table/xkb_keymaps.hpp"

#include <xkbcommon/xkbcommon.h>

namespace s_key_table {

namespace {

struct key_walk {
    xkb_keymap *keymap;
    layout_keys *keys;
};

void read_key(xkb_keymap *keymap, xkb_keycode_t code, void *data) {
    const key_walk *walk = static_cast<key_walk *>(data);
    const char *name = xkb_keymap_key_get_name(keymap, code);
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, 0);
    if (name == nullptr || levels == 0) {
        return;
    }
    // The levels are appended, so a key already in the map from an earlier load would get a second
    // run of them; start from an empty map.
    std::vector<char32_t> &characters = (*walk->keys)[name];
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t *keysyms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &keysyms);
        // A level of several keysyms gives no single character.
        characters.push_back(count == 1 ? xkb_keysym_to_utf32(keysyms[0]) : 0);
    }
}

} // namespace

bool load_layout(const std::string &xkb_folder, const std::string &layout, layout_keys *keys) {
    // Only the given xkb-data, and nothing from the environment (XKB_DEFAULT_*)
    // or the user's own ~/.xkb: the table is xkb-data's.
    xkb_context *context = xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (context == nullptr) {
        return false;
    }
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    bool loaded = false;
    if (xkb_context_include_path_append(context, xkb_folder.c_str()) == 1) {
        const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
        if (xkb_keymap *keymap =
                xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
            key_walk walk{keymap, keys};
            // The walk ends before this call returns, so a key_walk on the stack is enough, and
            // the names are copied into the map before the keymap is released.
            xkb_keymap_key_for_each(keymap, read_key, &walk);
            xkb_keymap_unref(keymap);
            loaded = true;
        }
    }
    xkb_context_unref(context);
    return loaded;
}

} // namespace s_key_table

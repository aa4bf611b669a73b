// Windows virtual-key codes: the one key vocabulary of keyremote on every
// platform. Named KEY_ here because <windows.h> defines the VK_ names as macros.
#pragma once

namespace decoder {

using virtual_key = unsigned short;

inline constexpr virtual_key KEY_BACK = 0x08;
inline constexpr virtual_key KEY_TAB = 0x09;
inline constexpr virtual_key KEY_RETURN = 0x0D;
inline constexpr virtual_key KEY_ESCAPE = 0x1B;
inline constexpr virtual_key KEY_SPACE = 0x20;
inline constexpr virtual_key KEY_LEFT = 0x25;
inline constexpr virtual_key KEY_UP = 0x26;
inline constexpr virtual_key KEY_RIGHT = 0x27;
inline constexpr virtual_key KEY_DOWN = 0x28;
inline constexpr virtual_key KEY_0 = 0x30; // digits run 0x30-0x39
inline constexpr virtual_key KEY_A = 0x41; // letters run 0x41-0x5A
inline constexpr virtual_key KEY_S = 0x53;
// Modifier and lock keys: never keys of their own for the wait.
inline constexpr virtual_key KEY_SHIFT = 0x10;
inline constexpr virtual_key KEY_CONTROL = 0x11;
inline constexpr virtual_key KEY_MENU = 0x12; // Alt
inline constexpr virtual_key KEY_CAPITAL = 0x14;
inline constexpr virtual_key KEY_LWIN = 0x5B;
inline constexpr virtual_key KEY_RWIN = 0x5C;
inline constexpr virtual_key KEY_NUMLOCK = 0x90;
inline constexpr virtual_key KEY_SCROLL = 0x91;
inline constexpr virtual_key KEY_LSHIFT = 0xA0; // to 0xA5: left and right Shift, Ctrl, Alt
inline constexpr virtual_key KEY_RMENU = 0xA5;

inline constexpr bool is_modifier_key(virtual_key key) {
    return key == KEY_SHIFT || key == KEY_CONTROL || key == KEY_MENU || key == KEY_CAPITAL ||
           key == KEY_LWIN || key == KEY_RWIN || key == KEY_NUMLOCK || key == KEY_SCROLL ||
           (key >= KEY_LSHIFT && key <= KEY_RMENU);
}

// Function keys, navigation keys, mouse reports, punctuation and any other
// input that names no key of ours: 0xFF is no Windows key.
inline constexpr virtual_key KEY_OTHER = 0xFF;

} // namespace decoder

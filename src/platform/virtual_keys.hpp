// Windows virtual-key codes: the one key vocabulary of keyremote on every
// platform. Named KEY_ here because <windows.h> defines the VK_ names as macros.
#pragma once

namespace platform {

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
// Function keys, navigation keys, mouse reports, punctuation and any other
// input that names no key of ours: 0xFF is no Windows key.
inline constexpr virtual_key KEY_OTHER = 0xFF;

} // namespace platform

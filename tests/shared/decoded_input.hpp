// What the key decoder decoded, as the decoder's tests and its fuzz target
// compare it: the kind and the key, reply or signal it names; the decoder's
// loop collecting it; and the key forms both of them read.
#pragma once

#include "controller/key_binding.hpp"
#include "decoder/decode_loop.hpp"
#include "decoder/key_decoder.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace decoded {

struct input {
    decoder::input_kind kind;
    int what;
    bool operator==(const input &) const = default;
};

inline void PrintTo(const input &decoded, std::ostream *out) {
    static const char *const KINDS[] = {"key", "reply", "signal", "nothing"};
    *out << KINDS[static_cast<int>(decoded.kind)] << " " << decoded.what;
}

inline input as_input(const decoder::terminal_input &decoded) {
    switch (decoded.kind) {
    case decoder::input_kind::key:
        return {decoded.kind, decoded.key};
    case decoder::input_kind::reply:
        return {decoded.kind, static_cast<int>(decoded.reply)};
    case decoder::input_kind::signal:
        return {decoded.kind, static_cast<int>(decoded.signal)};
    case decoder::input_kind::nothing:
        break;
    }
    return {decoder::input_kind::nothing, 0};
}

// The decoder's loop over the bytes, its inputs added to INPUTS; returns the
// bytes it took.
inline std::size_t decode_into(decoder::decoder_state *state, const unsigned char *bytes,
                               std::size_t length, decoder::input_end end,
                               std::vector<input> *inputs) {
    return decoder::decode_bytes(
        state, bytes, length, end,
        [](void *context, const decoder::terminal_input &decoded) {
            static_cast<std::vector<input> *>(context)->push_back(as_input(decoded));
        },
        inputs);
}

// Whether the input sends something: a bound key its datagram, a signal key
// its signal.
inline bool sends(const input &decoded) {
    return decoded.kind == decoder::input_kind::signal ||
           (decoded.kind == decoder::input_kind::key &&
            controller::command_for_key(static_cast<decoder::virtual_key>(decoded.what)) !=
                controller::NO_COMMAND);
}

constexpr input key(decoder::virtual_key code) {
    return {decoder::input_kind::key, code};
}

constexpr input reply(decoder::terminal_reply what) {
    return {decoder::input_kind::reply, static_cast<int>(what)};
}

constexpr input signal(decoder::signal_key what) {
    return {decoder::input_kind::signal, static_cast<int>(what)};
}

constexpr input NOTHING{decoder::input_kind::nothing, 0};
constexpr input ESCAPE = key(decoder::KEY_ESCAPE);
constexpr input UP = key(decoder::KEY_UP);
constexpr input DOWN = key(decoder::KEY_DOWN);
constexpr input LEFT = key(decoder::KEY_LEFT);
constexpr input RIGHT = key(decoder::KEY_RIGHT);
constexpr input S = key(decoder::KEY_S);
constexpr input SPACE = key(decoder::KEY_SPACE);
constexpr input OTHER = key(decoder::KEY_OTHER);
constexpr input INTERRUPT = signal(decoder::signal_key::interrupt);
constexpr input QUIT_SIGNAL = signal(decoder::signal_key::quit);
constexpr input SUSPEND = signal(decoder::signal_key::suspend);
constexpr input OTHER_REPLY = reply(decoder::terminal_reply::other);
constexpr input ATTRIBUTES_REPLY = reply(decoder::terminal_reply::device_attributes);
constexpr input PASTE_SET = reply(decoder::terminal_reply::paste_mode_set);
constexpr input PASTE_RESET = reply(decoder::terminal_reply::paste_mode_reset);
constexpr input PASTE_UNKNOWN = reply(decoder::terminal_reply::paste_mode_unknown);

// One key, reply or string in the form a terminal sends it, and what it
// decodes to, alone or among others: the unit tests decode each row, the fuzz
// target strings them together.
struct key_form {
    const char *name;
    std::string bytes;
    input decoded;
};

inline const key_form KEY_FORMS[] = {
    {"SmallS", "s", S},
    {"CapitalS", "S", S},
    {"CtrlS", "\x13", S},
    {"Space", " ", SPACE},
    {"Up", "\x1b[A", UP},
    {"Down", "\x1b[B", key(decoder::KEY_DOWN)},
    {"Right", "\x1b[C", key(decoder::KEY_RIGHT)},
    {"Left", "\x1b[D", LEFT},
    {"Ss3Up", "\x1bOA", UP},
    {"Ss3Left", "\x1bOD", LEFT},
    {"CtrlUp", "\x1b[1;5A", UP},
    {"ShiftLeft", "\x1b[1;2D", LEFT},
    {"RxvtShiftUp", "\x1b[a", UP},
    {"AltS", "\x1bs", S},
    {"OptionUpOnMacos", "\x1b\x1b[A", UP},
    {"F5", "\x1b[15~", OTHER},
    {"Home", "\x1b[H", OTHER},
    {"F4IsNotS", "\x1bOS", OTHER},
    {"Ss3ShiftF4IsNotS", "\x1bO2S", OTHER},
    {"VteShiftF4IsNotS", "\x1bO1;2S", OTHER},
    {"Ss3ShiftUp", "\x1bO1;2A", UP},
    {"EightBitShiftF4",
     "\x9b"
     "1;2S",
     OTHER},
    {"EightBitUp",
     "\x9b"
     "A",
     UP},
    {"EightBitSs3Left",
     "\x8f"
     "D",
     LEFT},
    {"EightBitProtocolS",
     "\x9b"
     "115u",
     S},
    {"OldMouseReport", "\x1b[M !!", OTHER},
    {"SgrMouseReport", "\x1b[<0;10;5M", OTHER},
    {"LinuxConsoleF1", "\x1b[[A", OTHER},
    {"RxvtShiftInsert", "\x1b[2$", OTHER},
    {"Enter", "\r", key(decoder::KEY_RETURN)},
    {"Tab", "\t", key(decoder::KEY_TAB)},
    {"SmallA", "a", key(decoder::KEY_A)},
    {"AltX", "\x1bx", key(0x58)},
    {"CapitalX", "X", key(0x58)},
    {"CapitalP", "P", key(0x50)},
    {"ClosingBracket", "]", OTHER},
    {"Caret", "^", OTHER},
    {"Underscore", "_", OTHER},
    {"Seven", "7", key(0x37)},
    {"LatinLetter", "\xc3\xa9", OTHER},
    {"Utf8CharacterEndingIn9B", "\xc2\x9b", OTHER},
    {"FocusIn", "\x1b[I", OTHER},
    {"ProtocolEsc", "\x1b[27u", ESCAPE},
    {"ModifyOtherKeysCtrlEsc", "\x1b[27;5;27~", ESCAPE},
    {"ProtocolSpace", "\x1b[32u", SPACE},
    {"ProtocolS", "\x1b[115u", S},
    {"ProtocolShiftS", "\x1b[115:83;2u", S},
    {"ModifyOtherKeysCtrlS", "\x1b[27;5;115~", S},
    {"ProtocolKeypadUp", "\x1b[57419u", UP},
    {"ProtocolKeypadLeftRepeat", "\x1b[57417;1:2u", LEFT},
    {"ProtocolShiftAlone", "\x1b[57441;2u", key(decoder::KEY_SHIFT)},
    {"ProtocolCtrlC", "\x1b[99;5u", INTERRUPT},
    {"ModifyOtherKeysCtrlBackslash", "\x1b[27;5;92~", QUIT_SIGNAL},
    {"ProtocolCtrlZ", "\x1b[122;5u", SUSPEND},
    {"CursorRelease", "\x1b[1;1:3A", NOTHING},
    {"ProtocolRelease", "\x1b[115;1:3u", NOTHING},
    {"Win32S", "\x1b[83;31;115;1;0;1_", S},
    {"Win32Esc", "\x1b[27;1;27;1;0;1_", ESCAPE},
    {"Win32Up", "\x1b[38;72;0;1;0;1_", UP},
    {"Win32KeyUp", "\x1b[83;31;115;0;0;1_", NOTHING},
    {"Win32ShiftAlone", "\x1b[16;42;0;1;16;1_", key(decoder::KEY_SHIFT)},
    {"Win32CtrlC", "\x1b[67;46;3;1;8;1_", INTERRUPT},
    {"Win32CharacterS", "\x1b[0;0;115;1;0;1_", S},
    {"AttributesAnswer", "\x1b[?1;2c", ATTRIBUTES_REPLY},
    {"XtermAttributesAnswer", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ATTRIBUTES_REPLY},
    {"EightBitAttributesAnswer", "\x9b?6c", ATTRIBUTES_REPLY},
    {"SecondaryAttributesAnswer", "\x1b[>0;276;0c", ATTRIBUTES_REPLY},
    {"AttributesAnswerWithoutMarker", "\x1b[6c", ATTRIBUTES_REPLY},
    {"AttributesAnswerWithSubParameters", "\x1b[?62:1;22c", ATTRIBUTES_REPLY},
    {"NoBreakSpace", "\xc2\xa0", SPACE},
    {"NarrowNoBreakSpace", "\xe2\x80\xaf", SPACE},
    {"KeyboardFlagsReply", "\x1b[?0u", OTHER_REPLY},
    {"PasteModeReset", "\x1b[?2004;2$y", PASTE_RESET},
    {"PasteModeSet", "\x1b[?2004;1$y", PASTE_SET},
    {"PasteModeUnknown", "\x1b[?2004;0$y", PASTE_UNKNOWN},
    {"ColourReply", "\x1b]11;rgb:0000/0000/0000\x07", OTHER},
    {"TmuxVersionReply", "\x1bP>|tmux 3.3a\x1b\\", OTHER},
    {"EightBitVersionReply", "\x90>|xterm\x9c", OTHER},
    {"TitleWithUtf8", "\x1b]0;\xc5\x9c\x9c", OTHER},
    {"Paste", "\x1b[200~s \x1b[A\x1b[201~", OTHER},
    {"EightBitPaste",
     "\x9b"
     "200~s\x9b"
     "201~",
     OTHER},
};

// Unbound keys in forms that wait for what follows, until the answer or the
// clock decides them; the bytes that follow decide some of them too (a key
// cuts a string short, or a character).
struct waiting_form {
    const char *name;
    std::string bytes;
    bool cut_by_what_follows;
};

inline const waiting_form WAITING_FORMS[] = {
    {"CutSequence", "\x1b[", false},        {"CutSs3", "\x1bO", false},
    {"AltShiftP", "\x1bP", true},           {"AltShiftX", "\x1bX", true},
    {"AltClosingBracket", "\x1b]", true},   {"AltCaret", "\x1b^", true},
    {"AltUnderscore", "\x1b_", true},       {"EightBitDcs", "\x90", true},
    {"LatinSmallE", "\xe9", true},          {"Utf8LeadOfTwo", "\xd1", true},
    {"CutUtf8Character", "\xe2\x82", true},
};

// Whether the bytes that follow a waiting form complete it into something
// else: the rest of a UTF-8 character, a string ended by its terminator, or
// one that runs longer than any key before a key cuts it (the terminal's own).
inline bool completes(const waiting_form &form, const unsigned char *bytes, std::size_t length) {
    const auto first = static_cast<unsigned char>(form.bytes[0]);
    if (first >= 0xC0) {
        const std::size_t wanted = (first >= 0xE0 ? 3 : 2) - form.bytes.size();
        std::size_t count = 0;
        while (count < wanted && count < length && (bytes[count] & 0xC0) == 0x80) {
            ++count;
        }
        return count == wanted;
    }
    const std::size_t room = decoder::LONGEST_SEQUENCE - form.bytes.size();
    for (std::size_t at = 0; at < length; ++at) {
        if (bytes[at] == decoder::C1_ST || bytes[at] == decoder::BEL) {
            return true;
        }
        if (bytes[at] == decoder::ESC && at + 1 < length) {
            return bytes[at + 1] == '\\' || at + 2 > room;
        }
    }
    return length + 1 > room;
}

} // namespace decoded

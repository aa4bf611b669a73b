#include "decoder/sequence_meanings.hpp"

#include "decoder/layout_keys.hpp"

namespace decoder {

// ---- keys by what a sequence says ----

// Cursor keys by the final byte: upper case from most terminals, lower case
// from rxvt with Shift (CSI) or Ctrl (SS3).
static virtual_key cursor_key(unsigned char final_byte) {
    switch (final_byte) {
    case 'A':
    case 'a':
        return KEY_UP;
    case 'B':
    case 'b':
        return KEY_DOWN;
    case 'C':
    case 'c':
        return KEY_RIGHT;
    case 'D':
    case 'd':
        return KEY_LEFT;
    default:
        return KEY_OTHER;
    }
}

// Event types of the keyboard protocol; none given is a press.
static constexpr unsigned long EVENT_REPEAT = 2;
static constexpr unsigned long EVENT_RELEASE = 3;

// A repeat is a key-down, as the Windows console reports a held key; a
// release is nothing, as a key-up record is nothing; an event we do not know
// is no key of ours.
static terminal_input by_event(unsigned long event, terminal_input down) {
    if (event <= EVENT_REPEAT) {
        return down;
    }
    return event == EVENT_RELEASE ? NO_INPUT : OTHER_KEY;
}

// Modifiers are sent as 1 + a bit mask; Ctrl is the bit that counts here.
static constexpr unsigned long CTRL_BIT = 4;

struct code_key {
    unsigned long code;
    terminal_input input;
    bool with_ctrl; // only with Ctrl held: what the byte would have done
};

static constexpr terminal_input INTERRUPT = signal_input(signal_key::interrupt);
static constexpr terminal_input QUIT = signal_input(signal_key::quit);
static constexpr terminal_input SUSPEND = signal_input(signal_key::suspend);

// Codes of the keyboard protocol and of xterm's other-keys forms: Unicode for
// text keys, the protocol's own numbers for the keypad. Lock bits and the
// other modifiers never change the key. xterm sends a letter with Shift or
// Caps Lock as its capital (Ctrl+C with Caps Lock is 27;5;67), where the
// byte would have been the same.
static constexpr code_key PROTOCOL_KEYS[] = {
    {27, key_input(KEY_ESCAPE), false},
    {32, key_input(KEY_SPACE), false},
    {115, key_input(KEY_S), false},
    {83, key_input(KEY_S), false},
    {57417, key_input(KEY_LEFT), false},
    {57418, key_input(KEY_RIGHT), false},
    {57419, key_input(KEY_UP), false},
    {57420, key_input(KEY_DOWN), false},
    {99, INTERRUPT, true},
    {67, INTERRUPT, true},
    {92, QUIT, true},
    {122, SUSPEND, true},
    {90, SUSPEND, true},
};

// The protocol's own codes of the lock keys and of the modifiers pressed
// alone (Shift, Ctrl, Alt, Super, Hyper, Meta on either side, ISO level
// shifts), as the Windows keys they are. A modifier alone presses no key of
// ours, but the wait reads past it: its key may already be behind it.
struct modifier_code {
    unsigned long first;
    unsigned long last;
    virtual_key key;
};

static constexpr modifier_code PROTOCOL_MODIFIERS[] = {
    {57358, 57358, KEY_CAPITAL}, {57359, 57359, KEY_SCROLL},  {57360, 57360, KEY_NUMLOCK},
    {57441, 57441, KEY_SHIFT},   {57442, 57442, KEY_CONTROL}, {57443, 57443, KEY_MENU},
    {57444, 57446, KEY_LWIN},    {57447, 57447, KEY_SHIFT},   {57448, 57448, KEY_CONTROL},
    {57449, 57449, KEY_MENU},    {57450, 57452, KEY_RWIN},    {57453, 57454, KEY_MENU},
};

static virtual_key protocol_modifier(unsigned long code) {
    for (const modifier_code &known : PROTOCOL_MODIFIERS) {
        if (code >= known.first && code <= known.last) {
            return known.key;
        }
    }
    return 0;
}

static terminal_input protocol_input(unsigned long code, unsigned long modifiers,
                                     unsigned long event) {
    if (const virtual_key modifier = protocol_modifier(code)) {
        return by_event(event, key_input(modifier));
    }
    const bool ctrl = modifiers > 0 && ((modifiers - 1) & CTRL_BIT) != 0;
    for (const code_key &known : PROTOCOL_KEYS) {
        if (known.code == code && (ctrl || !known.with_ctrl)) {
            return by_event(event, known.input);
        }
    }
    // A character is the key its bytes would be: the protocol names the same
    // keys as the byte form, and only the binding chooses commands.
    if (code >= 0x80) {
        return by_event(event, key_input(character_key(code)));
    }
    const bool text = code >= 0x20 || code == '\b' || code == '\t' || code == '\r';
    return by_event(event,
                    key_input(text ? byte_key(static_cast<unsigned char>(code)) : KEY_OTHER));
}

// ---- Windows Terminal's win32-input-mode: CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _ ----

static constexpr unsigned long WIN32_CTRL = 0x04 | 0x08; // right and left Ctrl in Cs

struct win32_signal {
    unsigned long vk;
    unsigned long character; // the control character it types
    terminal_input input;
};

static constexpr win32_signal WIN32_SIGNALS[] = {
    {0x43, 0x03, INTERRUPT}, // C
    {0xDC, 0x1C, QUIT},      // the key of '\' on US layouts
    {0x5A, 0x1A, SUSPEND},   // Z
};

static terminal_input win32_input(unsigned long vk, unsigned long character, unsigned long key_down,
                                  unsigned long control_state) {
    if (key_down != 1) {
        return key_down == 0 ? NO_INPUT : OTHER_KEY;
    }
    if (vk < KEY_OTHER && is_modifier_key(static_cast<virtual_key>(vk))) {
        // Its own code, which the wait reads past without a flush.
        return key_input(static_cast<virtual_key>(vk));
    }
    for (const win32_signal &known : WIN32_SIGNALS) {
        if (known.character == character || (known.vk == vk && (control_state & WIN32_CTRL) != 0)) {
            return known.input;
        }
    }
    if (vk == 0) {
        // A character with no key of its own: the key its byte would give.
        return key_input(character != 0 && character < 0x80
                             ? byte_key(static_cast<unsigned char>(character))
                             : KEY_OTHER);
    }
    return key_input(vk < KEY_OTHER ? static_cast<virtual_key>(vk) : KEY_OTHER);
}

// The sequence xterm's modifyOtherKeys sends as CSI 27 ; modifiers ; code ~.
static constexpr unsigned long MODIFY_OTHER_KEYS = 27;
static constexpr unsigned long PASTE_MODE = 2004;

// DECRPM's mode state: 1 set, 2 reset, 3 set and 4 reset for good, 0 unknown.
static terminal_input paste_mode_reply(unsigned long state) {
    switch (state) {
    case 0:
        return reply_input(terminal_reply::paste_mode_unknown);
    case 1:
    case 3:
        return reply_input(terminal_reply::paste_mode_set);
    case 2:
    case 4:
        return reply_input(terminal_reply::paste_mode_reset);
    default:
        return reply_input(terminal_reply::other);
    }
}

// ---- one function per form ----

// CSI or SS3 [1 ; modifiers[:event]] A-D: a cursor key whatever its modifiers.
static terminal_input cursor_form(const control_sequence &sequence) {
    return by_event(sequence.event, key_input(cursor_key(sequence.final_byte)));
}

// rxvt's lower-case cursor keys. With parameters these are replies and other
// functions (CSI 6 c is the device-attributes answer, told before this).
static terminal_input rxvt_cursor_form(const control_sequence &sequence) {
    return key_input(sequence.parameters == 0 ? cursor_key(sequence.final_byte) : KEY_OTHER);
}

// The keyboard protocol: CSI code[:shifted:base] ; modifiers[:event] ; text u.
static terminal_input protocol_form(const control_sequence &sequence) {
    const unsigned long *parameter = sequence.parameter;
    return !sequence.ss3 && sequence.parameters <= 3
               ? protocol_input(layout_key_code(parameter[0], sequence.base), parameter[1],
                                sequence.event)
               : OTHER_KEY;
}

// xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~. Other '~' keys are
// function and editing keys, none of ours.
static terminal_input tilde_form(const control_sequence &sequence) {
    const unsigned long *parameter = sequence.parameter;
    return !sequence.ss3 && sequence.parameters == 3 && parameter[0] == MODIFY_OTHER_KEYS
               ? protocol_input(parameter[2], parameter[1], sequence.event)
               : OTHER_KEY;
}

// win32-input-mode: CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _, no sub-parameters.
static terminal_input win32_form(const control_sequence &sequence) {
    const unsigned long *parameter = sequence.parameter;
    return !sequence.ss3 && sequence.parameters <= KEPT_PARAMETERS &&
                   sequence.fields == sequence.parameters
               ? win32_input(parameter[0], parameter[2], parameter[3], parameter[4])
               : OTHER_KEY;
}

// CSI ? flags u: the keyboard protocol's report of its flags.
static terminal_input protocol_flags_reply(const control_sequence &) {
    return reply_input(terminal_reply::other);
}

// DECRPM: CSI ? mode ; state $ y. Only the paste mode's state is told apart.
static terminal_input mode_reply(const control_sequence &sequence) {
    return sequence.parameters == 2 && sequence.parameter[0] == PASTE_MODE
               ? paste_mode_reply(sequence.parameter[1])
               : reply_input(terminal_reply::other);
}

// ---- the table ----

using sequence_form = terminal_input (*)(const control_sequence &);

// A sequence's form key: its marker, intermediate and final byte packed into one key.
static constexpr unsigned long form_key(unsigned char marker, unsigned char intermediate,
                                        unsigned char final_byte) {
    return static_cast<unsigned long>(marker) << 16 |
           static_cast<unsigned long>(intermediate) << 8 | final_byte;
}

struct form_row {
    unsigned long form;
    sequence_form meaning;
};

// One row per form. A form with no row is no key of ours: with a marker it
// is some other reply, without one a key we do not send.
static constexpr form_row FORMS[] = {
    {form_key(0, 0, 'A'), cursor_form},      {form_key(0, 0, 'B'), cursor_form},
    {form_key(0, 0, 'C'), cursor_form},      {form_key(0, 0, 'D'), cursor_form},
    {form_key(0, 0, 'a'), rxvt_cursor_form}, {form_key(0, 0, 'b'), rxvt_cursor_form},
    {form_key(0, 0, 'c'), rxvt_cursor_form}, {form_key(0, 0, 'd'), rxvt_cursor_form},
    {form_key(0, 0, 'u'), protocol_form},    {form_key(0, 0, '~'), tilde_form},
    {form_key(0, 0, '_'), win32_form},       {form_key('?', 0, 'u'), protocol_flags_reply},
    {form_key('?', '$', 'y'), mode_reply},
};

terminal_input sequence_meaning(const control_sequence &sequence) {
    // A stray marker, a second intermediate or a parameter after one: no form
    // of ours, whatever its final byte.
    if (sequence.irregular) {
        return OTHER_KEY;
    }
    const unsigned long form =
        form_key(sequence.marker, sequence.intermediate, sequence.final_byte);
    for (const form_row &row : FORMS) {
        if (row.form == form) {
            return row.meaning(sequence);
        }
    }
    return OTHER_KEY;
}

terminal_input reply_meaning(const control_sequence &sequence) {
    return sequence.marker != 0 ? sequence_meaning(sequence) : OTHER_KEY;
}

} // namespace decoder

#include "platform/key_decoder.hpp"

#include "platform/layout_keys.hpp"
#include "platform/utf8_walker.hpp"

#include <algorithm>

namespace platform {

static constexpr unsigned char ESC = 0x1B;
static constexpr unsigned char BEL = 0x07;

// The 8-bit forms of the introducers, and of ST.
static constexpr unsigned char C1_CSI = 0x9B;
static constexpr unsigned char C1_SS3 = 0x8F;
static constexpr unsigned char C1_DCS = 0x90;
static constexpr unsigned char C1_OSC = 0x9D;
static constexpr unsigned char C1_PM = 0x9E;
static constexpr unsigned char C1_APC = 0x9F;
static constexpr unsigned char C1_SOS = 0x98;
static constexpr unsigned char C1_ST = 0x9C;

// ---- answers ----

static constexpr terminal_input key_input(virtual_key key) {
    return {input_kind::key, key, terminal_reply::other, signal_key::interrupt};
}

static constexpr terminal_input reply_input(terminal_reply reply) {
    return {input_kind::reply, 0, reply, signal_key::interrupt};
}

static constexpr terminal_input signal_input(signal_key signal) {
    return {input_kind::signal, 0, terminal_reply::other, signal};
}

static constexpr terminal_input NO_INPUT{input_kind::nothing, 0, terminal_reply::other,
                                         signal_key::interrupt};
static constexpr terminal_input OTHER_KEY = key_input(KEY_OTHER);
static constexpr decoded_key NEED_MORE{decode_status::need_more, 0, NO_INPUT};

static decoded_key decoded(terminal_input input, std::size_t consumed) {
    return {decode_status::decoded, consumed, input};
}

static decoded_key key_of(virtual_key key, std::size_t consumed) {
    return decoded(key_input(key), consumed);
}

static decoded_key skipped(std::size_t consumed) {
    return consumed > 0 ? decoded_key{decode_status::skipped, consumed, NO_INPUT} : NEED_MORE;
}

// The answer for the bytes after a prefix of the same key.
static decoded_key after_prefix(decoded_key answer, std::size_t prefix) {
    if (answer.status != decode_status::need_more) {
        answer.consumed += prefix;
    }
    return answer;
}

// What an unfinished prefix is worth: more bytes while more may come, else
// one non-command key that swallows it. Never ESC.
static decoded_key unfinished(std::size_t length, input_end end) {
    return end == input_end::open ? NEED_MORE : key_of(KEY_OTHER, length);
}

static bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// ---- characters ----

// The bytes of the character that starts the bytes, a broken UTF-8 one as far
// as it goes; 0 while the bytes end inside it.
static std::size_t character_length(const unsigned char *bytes, std::size_t length) {
    return next_utf8_character(bytes, length).length;
}

// ---- the answer to the device-attributes question ----

enum answer_step : unsigned char {
    OUTSIDE,    // no answer begun
    ESCAPED,    // after ESC
    INTRODUCED, // after ESC [ or 0x9B: a marker or a parameter may come
    PARAMETERS, // after a marker or a parameter byte: more, or the final 'c'
};

static bool is_answer_parameter(unsigned char byte) {
    return in_range(byte, '0', ';'); // digits, ':' and ';'
}

bool scan_answer(answer_scan *scan, unsigned char byte) {
    const unsigned char step = scan->step;
    scan->step = OUTSIDE;
    if (step == INTRODUCED || step == PARAMETERS) {
        if (is_answer_parameter(byte) || (step == INTRODUCED && in_range(byte, '<', '?'))) {
            scan->step = PARAMETERS;
            return false;
        }
        if (step == PARAMETERS && byte == 'c') {
            return true;
        }
    } else if (step == ESCAPED && byte == '[') {
        scan->step = INTRODUCED;
        return false;
    }
    // Any other byte ends what had begun, and may begin an answer itself.
    if (byte == ESC) {
        scan->step = ESCAPED;
        scan->continuation = 0;
    } else if (byte == C1_CSI && scan->continuation == 0) {
        scan->step = INTRODUCED;
    } else if (in_range(byte, 0x80, 0xBF)) {
        scan->continuation = scan->continuation > 0 ? scan->continuation - 1 : 0;
    } else {
        scan->continuation = static_cast<unsigned char>(utf8_length(byte) - 1);
    }
    return false;
}

bool is_answer(const unsigned char *bytes, std::size_t length) {
    answer_scan scan{};
    for (std::size_t at = 0; at < length; ++at) {
        if (scan_answer(&scan, bytes[at])) {
            return at + 1 == length;
        }
        // Past its introducer an answer never starts again.
        if (at > 0 ? scan.step < INTRODUCED : scan.step == OUTSIDE) {
            return false;
        }
    }
    return false;
}

// The key of a character that is one byte.
static virtual_key byte_key(unsigned char byte) {
    if (byte == 's' || byte == 'S' || byte == 0x13) {
        return KEY_S;
    }
    if (byte == ' ' || byte == 0x00) {
        return KEY_SPACE;
    }
    if (byte == '\r' || byte == '\n') {
        return KEY_RETURN;
    }
    if (byte == '\t') {
        return KEY_TAB;
    }
    if (byte == 0x08 || byte == 0x7F) {
        return KEY_BACK;
    }
    if (in_range(byte, 'a', 'z')) {
        return static_cast<virtual_key>(KEY_A + (byte - 'a'));
    }
    if (in_range(byte, 'A', 'Z')) {
        return static_cast<virtual_key>(KEY_A + (byte - 'A'));
    }
    if (in_range(byte, 0x01, 0x1A)) { // Ctrl with a letter
        return static_cast<virtual_key>(KEY_A + (byte - 0x01));
    }
    if (in_range(byte, '0', '9')) {
        return static_cast<virtual_key>(KEY_0 + (byte - '0'));
    }
    return KEY_OTHER;
}

// A character as one byte or one UTF-8 sequence, broken ones included.
static decoded_key decode_character(const unsigned char *bytes, std::size_t length, input_end end) {
    const utf8_character character = next_utf8_character(bytes, length);
    if (character.length == 0) {
        return unfinished(length, end);
    }
    if (bytes[0] < 0x80) {
        return key_of(byte_key(bytes[0]), character.length);
    }
    // A character cut short is no character, whatever its bits would spell.
    return key_of(character.whole ? character_key(character.code) : KEY_OTHER, character.length);
}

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

// ---- control sequences: CSI marker parameters intermediates final ----

static bool is_marker(unsigned char byte) {
    return in_range(byte, '<', '?');
}

static bool is_parameter(unsigned char byte) {
    return in_range(byte, 0x30, 0x3F);
}

static bool is_intermediate(unsigned char byte) {
    return in_range(byte, 0x20, 0x2F);
}

static bool is_final(unsigned char byte) {
    return in_range(byte, 0x40, 0x7E);
}

// Past every key code and modifier: larger numbers stay here.
static constexpr unsigned long FIELD_LIMIT = 0x110000;

// The sequence xterm's modifyOtherKeys sends as CSI 27 ; modifiers ; code ~.
static constexpr unsigned long MODIFY_OTHER_KEYS = 27;
static constexpr unsigned long PASTE_START = 200;
static constexpr unsigned long PASTE_MODE = 2004;

// As many parameters as any sequence we tell apart has: win32-input-mode's six.
static constexpr std::size_t KEPT_PARAMETERS = 6;

struct control_sequence {
    unsigned char marker;       // '<' '=' '>' '?', or 0
    unsigned char intermediate; // the intermediate byte before the final, or 0
    std::size_t parameters;     // separated by ';'; 0 without any parameter byte
    std::size_t fields;         // parameters and their ':' sub-parameters
    // The first field of each parameter, 0 where omitted: code[:shifted:base] ;
    // modifiers[:event] ; text in the keyboard protocol.
    unsigned long parameter[KEPT_PARAMETERS];
    unsigned long base; // the key of the base layout: 0 when none is given
    unsigned long event;
    // A marker byte past the start, a second intermediate or a parameter
    // after one: no key, and no reply that is told apart.
    bool irregular;
    unsigned char final_byte; // 0 when the bytes ended first
    std::size_t length;       // bytes it spans so far
};

static unsigned long *field_of(control_sequence *sequence, std::size_t parameter,
                               std::size_t sub_parameter) {
    if (sub_parameter == 0) {
        return parameter < KEPT_PARAMETERS ? &sequence->parameter[parameter] : nullptr;
    }
    if (parameter == 0) {
        return sub_parameter == 2 ? &sequence->base : nullptr;
    }
    return parameter == 1 && sub_parameter == 1 ? &sequence->event : nullptr;
}

// rxvt ends Shift and Ctrl with function keys at '$': ESC [ digits $.
static bool ends_at_dollar(const control_sequence &sequence) {
    return sequence.marker == 0 && sequence.fields == 1 && sequence.intermediate == 0 &&
           !sequence.irregular;
}

// Parses from START, past the introducer. SS3 takes parameters and a final
// only: any other byte ends it.
static void parse_control_sequence(const unsigned char *bytes, std::size_t length,
                                   std::size_t start, bool ss3, control_sequence *sequence) {
    *sequence = control_sequence{};
    std::size_t at = start;
    if (!ss3 && at < length && is_marker(bytes[at])) {
        sequence->marker = bytes[at++];
    }
    std::size_t sub_parameter = 0;
    for (; at < length; ++at) {
        const unsigned char byte = bytes[at];
        if (is_final(byte) || (!ss3 && byte == '$' && ends_at_dollar(*sequence))) {
            sequence->final_byte = byte;
            ++at;
            break;
        }
        if (!ss3 && is_intermediate(byte)) {
            sequence->irregular |= sequence->intermediate != 0;
            sequence->intermediate = byte;
            continue;
        }
        if (!is_parameter(byte)) {
            break; // cannot be part of it: the sequence ends before this byte
        }
        if (is_marker(byte) || sequence->intermediate != 0) {
            sequence->irregular = true;
            continue;
        }
        if (sequence->parameters == 0) {
            sequence->parameters = 1;
            sequence->fields = 1;
        }
        if (byte == ';' || byte == ':') {
            sub_parameter = byte == ';' ? 0 : sub_parameter + 1;
            sequence->parameters += byte == ';' ? 1 : 0;
            ++sequence->fields;
        } else if (unsigned long *field =
                       field_of(sequence, sequence->parameters - 1, sub_parameter)) {
            *field = std::min(*field * 10 + (byte - '0'), FIELD_LIMIT);
        }
    }
    sequence->length = at;
}

static bool is_plain(const control_sequence &sequence) {
    return sequence.marker == 0 && sequence.intermediate == 0 && !sequence.irregular;
}

static bool starts_paste(const control_sequence &sequence) {
    return is_plain(sequence) && sequence.final_byte == '~' && sequence.fields == 1 &&
           sequence.parameter[0] == PASTE_START;
}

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

// The terminal's other answers to questions carry the private marker '?';
// what else carries it is no key either.
static terminal_input reply_of(const control_sequence &sequence) {
    if (sequence.marker != '?' || sequence.irregular) {
        return OTHER_KEY;
    }
    if (sequence.intermediate == 0 && sequence.final_byte == 'u') {
        return reply_input(terminal_reply::other);
    }
    if (sequence.intermediate == '$' && sequence.final_byte == 'y') {
        return sequence.parameters == 2 && sequence.parameter[0] == PASTE_MODE
                   ? paste_mode_reply(sequence.parameter[1])
                   : reply_input(terminal_reply::other);
    }
    return OTHER_KEY;
}

// What a whole sequence is, decided on all its parts, never on the final byte alone.
static terminal_input control_sequence_input(const control_sequence &sequence, bool ss3) {
    if (sequence.marker != 0) {
        return reply_of(sequence);
    }
    if (!is_plain(sequence)) {
        return OTHER_KEY;
    }
    const unsigned long *parameter = sequence.parameter;
    switch (sequence.final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        return by_event(sequence.event, key_input(cursor_key(sequence.final_byte)));
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // With parameters or a marker these are replies and other functions.
        return key_input(sequence.parameters == 0 ? cursor_key(sequence.final_byte) : KEY_OTHER);
    case 'u':
        return !ss3 && sequence.parameters <= 3
                   ? protocol_input(layout_key_code(parameter[0], sequence.base), parameter[1],
                                    sequence.event)
                   : OTHER_KEY;
    case '~':
        return !ss3 && sequence.parameters == 3 && parameter[0] == MODIFY_OTHER_KEYS
                   ? protocol_input(parameter[2], parameter[1], sequence.event)
                   : OTHER_KEY;
    case '_':
        return !ss3 && sequence.parameters <= KEPT_PARAMETERS &&
                       sequence.fields == sequence.parameters
                   ? win32_input(parameter[0], parameter[2], parameter[3], parameter[4])
                   : OTHER_KEY;
    default:
        return OTHER_KEY;
    }
}

// ---- what the state is inside of: strings, pastes, over-long sequences ----

static decoded_key end_inside(decoder_state *state, std::size_t consumed,
                              terminal_input input = OTHER_KEY) {
    *state = decoder_state{};
    return decoded(input, consumed);
}

// The bytes up to SURE belong to what the state is inside of; those after, up
// to LENGTH, may be the start of its end.
static decoded_key goes_on(decoder_state *state, std::size_t sure, std::size_t length,
                           input_end end) {
    if (end == input_end::open) {
        return skipped(sure);
    }
    // Only its own end ends a paste: the terminal answers in the middle of one
    // that is still arriving.
    if (end == input_end::answered && state->inside == sequence_kind::paste) {
        return skipped(length);
    }
    // Cut short, or left unfinished before the answer: one non-command key, never ESC.
    return end_inside(state, length);
}

struct string_scan {
    bool ended;
    // Past the string when it ended; else how far its bytes are surely its
    // own, short of what may be the start of its end or of a character.
    std::size_t at;
};

// Strings end at ST (ESC \ or its 8-bit form), OSC also at BEL. Any other ESC
// ends a string too, as terminals parse it, and starts the next key. A byte
// inside a UTF-8 character is that character's.
static string_scan scan_string(sequence_kind kind, const unsigned char *bytes, std::size_t from,
                               std::size_t length) {
    for (std::size_t at = from; at < length;) {
        const unsigned char byte = bytes[at];
        if (byte == C1_ST || (byte == BEL && kind == sequence_kind::command_string)) {
            return {true, at + 1};
        }
        if (byte == ESC) {
            if (at + 1 == length) {
                return {false, at};
            }
            return {true, bytes[at + 1] == '\\' ? at + 2 : at};
        }
        const std::size_t taken = character_length(bytes + at, length - at);
        if (taken == 0) {
            return {false, at};
        }
        at += taken;
    }
    return {false, length};
}

static decoded_key continue_string(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, input_end end) {
    const string_scan scan = scan_string(state->inside, bytes, 0, length);
    return scan.ended ? end_inside(state, scan.at) : goes_on(state, scan.at, length, end);
}

static constexpr unsigned char PASTE_END[] = {ESC, '[', '2', '0', '1', '~'};
static constexpr unsigned char PASTE_END_8BIT[] = {C1_CSI, '2', '0', '1', '~'};

struct byte_pattern {
    const unsigned char *bytes;
    std::size_t length;
};

static constexpr byte_pattern PASTE_ENDS[] = {{PASTE_END, sizeof PASTE_END},
                                              {PASTE_END_8BIT, sizeof PASTE_END_8BIT}};

// How many bytes of the pattern start the bytes, as far as they go.
static std::size_t matched(const unsigned char *bytes, std::size_t length,
                           const byte_pattern &pattern) {
    std::size_t count = 0;
    while (count < pattern.length && count < length && bytes[count] == pattern.bytes[count]) {
        ++count;
    }
    return count;
}

// A paste is the user's text, ESC bytes and all: only its own end ends it.
static decoded_key continue_paste(decoder_state *state, const unsigned char *bytes,
                                  std::size_t length, input_end end) {
    for (std::size_t at = 0; at < length;) {
        for (const byte_pattern &paste_end : PASTE_ENDS) {
            const std::size_t count = matched(bytes + at, length - at, paste_end);
            if (count == paste_end.length) {
                return end_inside(state, at + count);
            }
            if (count > 0 && at + count == length) {
                return goes_on(state, at, length, end);
            }
        }
        const std::size_t taken = character_length(bytes + at, length - at);
        if (taken == 0) {
            return goes_on(state, at, length, end);
        }
        at += taken;
    }
    return goes_on(state, length, length, end);
}

// No key is this long, but a reply can be (xterm's device attributes are 35
// bytes): the rest is skipped to the final byte, and only a reply is told.
static decoded_key continue_control_sequence(decoder_state *state, const unsigned char *bytes,
                                             std::size_t length, input_end end) {
    for (std::size_t at = 0; at < length; ++at) {
        const unsigned char byte = bytes[at];
        if (scan_answer(&state->answer, byte)) {
            return end_inside(state, at + 1, reply_input(terminal_reply::device_attributes));
        }
        if (is_final(byte)) {
            control_sequence tail{};
            tail.marker = state->marker;
            tail.irregular = state->irregular;
            tail.final_byte = byte;
            return end_inside(state, at + 1, reply_of(tail));
        }
        if (is_intermediate(byte) || is_marker(byte)) {
            state->irregular = true;
        } else if (!is_parameter(byte)) {
            return end_inside(state, at);
        }
    }
    return goes_on(state, length, length, end);
}

static decoded_key continue_inside(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, input_end end) {
    switch (state->inside) {
    case sequence_kind::paste:
        return continue_paste(state, bytes, length, end);
    case sequence_kind::control_sequence:
        return continue_control_sequence(state, bytes, length, end);
    default:
        return continue_string(state, bytes, length, end);
    }
}

// Enters a paste or an over-long sequence after its first bytes.
static decoded_key start_inside(decoder_state *state, const decoder_state &entered,
                                std::size_t introducer, const unsigned char *bytes,
                                std::size_t length, input_end end) {
    *state = entered;
    const decoded_key rest = continue_inside(state, bytes + introducer, length - introducer, end);
    return rest.status == decode_status::need_more ? skipped(introducer)
                                                   : after_prefix(rest, introducer);
}

// ---- sequences after their introducer ----

// Where a sequence's own bytes start: past ESC and its second byte, or past
// the one byte of an 8-bit introducer.
static std::size_t introducer_length(const unsigned char *bytes) {
    return bytes[0] == ESC ? 2 : 1;
}

// A control sequence whose bytes ran out: more bytes, one key when none will
// come, or, once it fills the buffer, the rest skipped to its end.
static decoded_key sequence_ran_out(decoder_state *state, const decoder_state &long_sequence,
                                    const unsigned char *bytes, std::size_t length, input_end end,
                                    std::size_t room) {
    if (length >= room && end == input_end::open) {
        return start_inside(state, long_sequence, length, bytes, length, end);
    }
    return unfinished(length, end);
}

// A form of SIZE bytes whose bytes from FROM are raw: none of them is ESC
// (mouse coordinates start at 32), so an ESC among them cuts the form short
// and starts what follows, a reply as much as a key.
static decoded_key fixed_length(const unsigned char *bytes, std::size_t length, std::size_t from,
                                std::size_t size, input_end end) {
    for (std::size_t at = from; at < size; ++at) {
        if (at == length) {
            return unfinished(length, end);
        }
        if (bytes[at] == ESC) {
            return key_of(KEY_OTHER, at);
        }
    }
    return key_of(KEY_OTHER, size);
}

// CSI or SS3 ... ; ROOM is how many bytes it may span before it is over-long.
static decoded_key decode_control_sequence(decoder_state *state, const unsigned char *bytes,
                                           std::size_t length, input_end end, std::size_t room,
                                           bool ss3) {
    const std::size_t start = introducer_length(bytes);
    if (length <= start) {
        return unfinished(length, end);
    }
    if (!ss3 && bytes[start] == '[') { // Linux console F1-F5: CSI [ letter
        return fixed_length(bytes, length, start + 1, start + 2, end);
    }
    if (!ss3 && bytes[start] == 'M') { // old-style mouse report: three raw bytes follow
        return fixed_length(bytes, length, start + 1, start + 4, end);
    }
    control_sequence sequence;
    parse_control_sequence(bytes, length, start, ss3, &sequence);
    if (sequence.final_byte == 0) {
        if (sequence.length < length) {
            return key_of(KEY_OTHER, sequence.length);
        }
        decoder_state long_sequence{sequence_kind::control_sequence,
                                    sequence.marker,
                                    sequence.irregular || sequence.intermediate != 0,
                                    {}};
        for (std::size_t at = 0; at < length; ++at) {
            scan_answer(&long_sequence.answer, bytes[at]);
        }
        return sequence_ran_out(state, long_sequence, bytes, length, end, room);
    }
    if (is_answer(bytes, sequence.length)) {
        return decoded(reply_input(terminal_reply::device_attributes), sequence.length);
    }
    if (sequence.length > room) {
        // What it is when it arrives a buffer at a time: at most a reply.
        return decoded(reply_of(sequence), sequence.length);
    }
    if (starts_paste(sequence)) {
        return start_inside(state, {sequence_kind::paste, 0, false, {}}, sequence.length, bytes,
                            length, end);
    }
    return decoded(control_sequence_input(sequence, ss3), sequence.length);
}

// A string is kept whole while it fits, so that the terminal's answer can
// still show it was none; a longer one is the terminal's own, skipped as it
// comes.
static decoded_key decode_string(decoder_state *state, sequence_kind kind,
                                 const unsigned char *bytes, std::size_t length, input_end end,
                                 std::size_t room) {
    const std::size_t introducer = introducer_length(bytes);
    const string_scan scan = scan_string(kind, bytes, introducer, length);
    if (scan.ended) {
        return key_of(KEY_OTHER, scan.at);
    }
    if (end != input_end::open) {
        // The terminal writes its strings whole, before its answer and within
        // the clock's wait: this was a key, with Alt where an ESC came first,
        // and what followed is keys.
        return after_prefix(decode_character(bytes + introducer - 1, 1, end), introducer - 1);
    }
    if (length < room) {
        return NEED_MORE;
    }
    *state = decoder_state{kind, 0, false, {}};
    return skipped(scan.at);
}

// The kind of string an introducer starts, or none.
static sequence_kind string_kind(unsigned char introducer) {
    switch (introducer) {
    case ']':
    case C1_OSC:
        return sequence_kind::command_string;
    case 'P':
    case '_':
    case '^':
    case 'X':
    case C1_DCS:
    case C1_APC:
    case C1_PM:
    case C1_SOS:
        return sequence_kind::string;
    default:
        return sequence_kind::none;
    }
}

static bool is_c1_introducer(unsigned char byte) {
    return byte == C1_CSI || byte == C1_SS3 || string_kind(byte) != sequence_kind::none;
}

// What an introducer starts (ESC and its second byte, or an 8-bit one): a
// sequence, a string, or a key with Alt held.
static decoded_key decode_introduced(decoder_state *state, const unsigned char *bytes,
                                     std::size_t length, input_end end, std::size_t room) {
    const unsigned char introducer = bytes[0] == ESC ? bytes[1] : bytes[0];
    if (introducer == '[' || introducer == C1_CSI) {
        return decode_control_sequence(state, bytes, length, end, room, false);
    }
    if (introducer == 'O' || introducer == C1_SS3) {
        return decode_control_sequence(state, bytes, length, end, room, true);
    }
    const sequence_kind kind = string_kind(introducer);
    if (kind != sequence_kind::none) {
        return decode_string(state, kind, bytes, length, end, room);
    }
    // ESC before a key is Alt; the key stays what it is.
    return after_prefix(decode_character(bytes + 1, length - 1, end), 1);
}

static decoded_key decode_sequence(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, input_end end) {
    if (length == 0) {
        return NEED_MORE;
    }
    if (bytes[0] != ESC && !is_c1_introducer(bytes[0])) {
        return decode_character(bytes, length, end);
    }
    std::size_t escapes = 0;
    while (escapes < length && bytes[escapes] == ESC) {
        ++escapes;
    }
    if (escapes == length) {
        // Only here, with nothing after it, is ESC the ESC key (ESC ESC too:
        // Alt with Esc).
        return end == input_end::open ? NEED_MORE : key_of(KEY_ESCAPE, length);
    }
    // Every ESC before what the introducer starts is Alt held with it.
    const std::size_t alt = is_c1_introducer(bytes[escapes]) ? escapes : escapes - 1;
    const std::size_t room = alt < LONGEST_SEQUENCE ? LONGEST_SEQUENCE - alt : 0;
    const decoded_key answer = decode_introduced(state, bytes + alt, length - alt, end, room);
    // No reply is Alt with something: the ESC before it was the Esc key,
    // pressed just before the terminal answered. A long one is known by its
    // marker as it starts.
    const bool reply = answer.status == decode_status::decoded
                           ? answer.input.kind == input_kind::reply
                           : state->inside == sequence_kind::control_sequence &&
                                 (state->marker == '?' || state->answer.step != 0);
    if (alt > 0 && reply) {
        *state = decoder_state{};
        return key_of(KEY_ESCAPE, alt);
    }
    return after_prefix(answer, alt);
}

decoded_key decode_key(decoder_state *state, const unsigned char *bytes, std::size_t length,
                       input_end end) {
    if (state->inside != sequence_kind::none) {
        return continue_inside(state, bytes, length, end);
    }
    const decoded_key decoded = decode_sequence(state, bytes, length, end);
    if (decoded.status == decode_status::need_more && length >= LONGEST_SEQUENCE) {
        return key_of(KEY_OTHER, length);
    }
    return decoded;
}

} // namespace platform

#include "platform/key_decoder.hpp"

#include "platform/layout_keys.hpp"

#include <algorithm>

namespace platform {

static constexpr unsigned char ESC = 0x1B;
static constexpr unsigned char BEL = 0x07;

// ---- answers ----

static decoded_key key_of(virtual_key key, std::size_t consumed) {
    return decoded_key{decode_status::key, consumed, key};
}

static constexpr decoded_key NEED_MORE{decode_status::need_more, 0, 0};

static decoded_key skipped(std::size_t consumed) {
    return consumed > 0 ? decoded_key{decode_status::skipped, consumed, 0} : NEED_MORE;
}

// The answer for the bytes after a prefix of the same key.
static decoded_key after_prefix(decoded_key answer, std::size_t prefix) {
    if (answer.status != decode_status::need_more) {
        answer.consumed += prefix;
    }
    return answer;
}

// What an unfinished prefix is worth: more bytes, or, when none will come, one
// non-command key that swallows it. Never ESC.
static decoded_key unfinished(std::size_t length, bool final) {
    return final ? key_of(KEY_OTHER, length) : NEED_MORE;
}

static bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// ---- characters ----

static std::size_t utf8_length(unsigned char lead) {
    if (in_range(lead, 0xC2, 0xDF)) {
        return 2;
    }
    if (in_range(lead, 0xE0, 0xEF)) {
        return 3;
    }
    if (in_range(lead, 0xF0, 0xF4)) {
        return 4;
    }
    return 1;
}

// A character as one byte or one UTF-8 sequence, broken ones included.
static decoded_key decode_character(const unsigned char *bytes, std::size_t length, bool final) {
    const unsigned char byte = bytes[0];
    if (byte >= 0x80) {
        const std::size_t wanted = utf8_length(byte);
        std::size_t taken = 1;
        while (taken < wanted && taken < length && (bytes[taken] & 0xC0) == 0x80) {
            ++taken;
        }
        if (taken < wanted && taken == length) {
            return unfinished(length, final);
        }
        return key_of(taken == wanted ? utf8_character_key(bytes, taken) : KEY_OTHER, taken);
    }
    if (byte == 's' || byte == 'S' || byte == 0x13) {
        return key_of(KEY_S, 1);
    }
    if (byte == ' ' || byte == 0x00) {
        return key_of(KEY_SPACE, 1);
    }
    if (byte == '\r' || byte == '\n') {
        return key_of(KEY_RETURN, 1);
    }
    if (byte == '\t') {
        return key_of(KEY_TAB, 1);
    }
    if (byte == 0x08 || byte == 0x7F) {
        return key_of(KEY_BACK, 1);
    }
    if (in_range(byte, 'a', 'z')) {
        return key_of(static_cast<virtual_key>(KEY_A + (byte - 'a')), 1);
    }
    if (in_range(byte, 'A', 'Z')) {
        return key_of(static_cast<virtual_key>(KEY_A + (byte - 'A')), 1);
    }
    if (in_range(byte, 0x01, 0x1A)) { // Ctrl with a letter
        return key_of(static_cast<virtual_key>(KEY_A + (byte - 0x01)), 1);
    }
    if (in_range(byte, '0', '9')) {
        return key_of(static_cast<virtual_key>(KEY_0 + (byte - '0')), 1);
    }
    return key_of(KEY_OTHER, 1);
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

// A repeat is a key-down, as the Windows console reports a held key; a
// release is nothing, as a key-up record is nothing.
static bool is_key_down(unsigned long event) {
    return event <= EVENT_REPEAT;
}

// Modifiers are sent as 1 + a bit mask; Ctrl is the bit that counts here.
static constexpr unsigned long CTRL_BIT = 4;

struct code_key {
    unsigned long code;
    virtual_key key;
    bool with_ctrl; // the key only with Ctrl held: what the byte would have done
};

// Codes of the keyboard protocol and of xterm's other-keys forms: Unicode for
// text keys, the protocol's own numbers for the keypad. Lock bits and the
// other modifiers never change the key. xterm sends a letter with Shift or
// Caps Lock as its capital (Ctrl+C with Caps Lock is 27;5;67), where the
// byte would have been the same.
static constexpr code_key PROTOCOL_KEYS[] = {
    {27, KEY_ESCAPE, false},   {32, KEY_SPACE, false},      {115, KEY_S, false},
    {83, KEY_S, false},        {57417, KEY_LEFT, false},    {57418, KEY_RIGHT, false},
    {57419, KEY_UP, false},    {57420, KEY_DOWN, false},    {99, KEY_INTERRUPT, true},
    {67, KEY_INTERRUPT, true}, {92, KEY_QUIT_SIGNAL, true}, {122, KEY_SUSPEND, true},
    {90, KEY_SUSPEND, true},
};

static virtual_key protocol_key(unsigned long code, unsigned long modifiers, unsigned long event) {
    if (!is_key_down(event)) {
        return KEY_OTHER;
    }
    const bool ctrl = modifiers > 0 && ((modifiers - 1) & CTRL_BIT) != 0;
    for (const code_key &known : PROTOCOL_KEYS) {
        if (known.code == code && (ctrl || !known.with_ctrl)) {
            return known.key;
        }
    }
    return KEY_OTHER;
}

// The replies the start-up question is answered with, by their private marker
// and final byte; any other reply is a non-command key.
static virtual_key reply_key(unsigned char marker, bool irregular, unsigned char final_byte) {
    if (marker != '?' || irregular) {
        return KEY_OTHER;
    }
    if (final_byte == 'c') {
        return KEY_DEVICE_ATTRIBUTES_REPLY;
    }
    return final_byte == 'u' ? KEY_KEYBOARD_MODE_REPLY : KEY_OTHER;
}

// ---- control sequences: ESC [ marker parameters intermediates final ----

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

struct control_sequence {
    unsigned char marker;   // '<' '=' '>' '?', or 0
    std::size_t parameters; // separated by ';'; 0 without any parameter byte
    std::size_t fields;     // parameters and their ':' sub-parameters
    // The fields that name keys: code[:shifted:base] ; modifiers[:event] ; third
    unsigned long code;
    unsigned long base; // the key of the base layout: 0 when none is given
    unsigned long modifiers;
    unsigned long event;
    unsigned long third;
    // An intermediate or a marker byte past the start: no key, and no reply
    // that is told apart.
    bool irregular;
    unsigned char final_byte; // 0 when the bytes ended first
    std::size_t length;       // bytes it spans so far
};

static unsigned long *field_of(control_sequence *sequence, std::size_t parameter,
                               std::size_t sub_parameter) {
    if (parameter == 0) {
        return sub_parameter == 0 ? &sequence->code
                                  : (sub_parameter == 2 ? &sequence->base : nullptr);
    }
    if (parameter == 1) {
        return sub_parameter == 0 ? &sequence->modifiers
                                  : (sub_parameter == 1 ? &sequence->event : nullptr);
    }
    return parameter == 2 && sub_parameter == 0 ? &sequence->third : nullptr;
}

// rxvt ends Shift and Ctrl with function keys at '$': ESC [ digits $.
static bool ends_at_dollar(const control_sequence &sequence) {
    return sequence.marker == 0 && sequence.fields == 1 && !sequence.irregular;
}

static void parse_control_sequence(const unsigned char *bytes, std::size_t length,
                                   control_sequence *sequence) {
    *sequence = control_sequence{};
    std::size_t at = 2;
    if (at < length && is_marker(bytes[at])) {
        sequence->marker = bytes[at++];
    }
    std::size_t sub_parameter = 0;
    for (; at < length; ++at) {
        const unsigned char byte = bytes[at];
        if (is_final(byte) || (byte == '$' && ends_at_dollar(*sequence))) {
            sequence->final_byte = byte;
            ++at;
            break;
        }
        if (is_intermediate(byte) || is_marker(byte)) {
            sequence->irregular = true;
            continue;
        }
        if (!is_parameter(byte)) {
            break; // cannot be part of it: the sequence ends before this byte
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

static bool starts_paste(const control_sequence &sequence) {
    return sequence.final_byte == '~' && sequence.marker == 0 && sequence.fields == 1 &&
           !sequence.irregular && sequence.code == PASTE_START;
}

// The key of a whole sequence, decided on all its parts, never on the final byte alone.
static virtual_key control_sequence_key(const control_sequence &sequence) {
    if (sequence.marker != 0) {
        return reply_key(sequence.marker, sequence.irregular, sequence.final_byte);
    }
    if (sequence.irregular) {
        return KEY_OTHER;
    }
    switch (sequence.final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        return is_key_down(sequence.event) ? cursor_key(sequence.final_byte) : KEY_OTHER;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // With parameters or a marker these are replies and other functions.
        return sequence.parameters == 0 ? cursor_key(sequence.final_byte) : KEY_OTHER;
    case 'u':
        return sequence.parameters <= 3
                   ? protocol_key(layout_key_code(sequence.code, sequence.base), sequence.modifiers,
                                  sequence.event)
                   : KEY_OTHER;
    case '~':
        return sequence.parameters == 3 && sequence.code == MODIFY_OTHER_KEYS
                   ? protocol_key(sequence.third, sequence.modifiers, sequence.event)
                   : KEY_OTHER;
    default:
        return KEY_OTHER;
    }
}

// ---- what the state is inside of: strings, pastes, over-long sequences ----

static decoded_key end_inside(decoder_state *state, std::size_t consumed,
                              virtual_key key = KEY_OTHER) {
    *state = decoder_state{};
    return key_of(key, consumed);
}

// The bytes up to SURE belong to what the state is inside of; those after, up
// to LENGTH, may be the start of its end.
static decoded_key goes_on(decoder_state *state, std::size_t sure, std::size_t length, bool final) {
    // Cut short by the wait or the end of input: one non-command key, never ESC.
    return final ? end_inside(state, length) : skipped(sure);
}

// Strings end at ST (ESC \), OSC also at BEL. Any other ESC ends a string too,
// as terminals parse it, and starts the next key.
static decoded_key continue_string(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, bool final) {
    for (std::size_t at = 0; at < length; ++at) {
        if (bytes[at] == BEL && state->inside == sequence_kind::command_string) {
            return end_inside(state, at + 1);
        }
        if (bytes[at] == ESC) {
            if (at + 1 == length) {
                return goes_on(state, at, length, final);
            }
            return end_inside(state, bytes[at + 1] == '\\' ? at + 2 : at);
        }
    }
    return goes_on(state, length, length, final);
}

static constexpr unsigned char PASTE_END[] = {ESC, '[', '2', '0', '1', '~'};

// A paste is the user's text, ESC bytes and all: only its own end ends it.
static decoded_key continue_paste(decoder_state *state, const unsigned char *bytes,
                                  std::size_t length, bool final) {
    for (std::size_t at = 0; at < length; ++at) {
        std::size_t matched = 0;
        while (matched < sizeof PASTE_END && at + matched < length &&
               bytes[at + matched] == PASTE_END[matched]) {
            ++matched;
        }
        if (matched == sizeof PASTE_END) {
            return end_inside(state, at + matched);
        }
        if (matched > 0 && at + matched == length) {
            return goes_on(state, at, length, final);
        }
    }
    return goes_on(state, length, length, final);
}

// No key is this long, but a reply can be (xterm's device attributes are 35
// bytes): the rest is skipped to the final byte, and only a reply is told.
static decoded_key continue_control_sequence(decoder_state *state, const unsigned char *bytes,
                                             std::size_t length, bool final) {
    for (std::size_t at = 0; at < length; ++at) {
        const unsigned char byte = bytes[at];
        if (is_final(byte)) {
            return end_inside(state, at + 1, reply_key(state->marker, state->irregular, byte));
        }
        if (is_intermediate(byte) || is_marker(byte)) {
            state->irregular = true;
        } else if (!is_parameter(byte)) {
            return end_inside(state, at);
        }
    }
    return goes_on(state, length, length, final);
}

static decoded_key continue_inside(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, bool final) {
    switch (state->inside) {
    case sequence_kind::paste:
        return continue_paste(state, bytes, length, final);
    case sequence_kind::control_sequence:
        return continue_control_sequence(state, bytes, length, final);
    default:
        return continue_string(state, bytes, length, final);
    }
}

// Enters a string, a paste or an over-long sequence after its first bytes.
static decoded_key start_inside(decoder_state *state, const decoder_state &entered,
                                std::size_t introducer, const unsigned char *bytes,
                                std::size_t length, bool final) {
    *state = entered;
    const decoded_key rest = continue_inside(state, bytes + introducer, length - introducer, final);
    return rest.status == decode_status::need_more ? skipped(introducer)
                                                   : after_prefix(rest, introducer);
}

// ---- sequences after ESC ----

// A control sequence whose bytes ran out: more bytes, one key when none will
// come, or, once it fills the buffer, the rest skipped to its end.
static decoded_key sequence_ran_out(decoder_state *state, const decoder_state &long_sequence,
                                    const unsigned char *bytes, std::size_t length, bool final,
                                    std::size_t room) {
    if (length >= room && !final) {
        return start_inside(state, long_sequence, length, bytes, length, final);
    }
    return unfinished(length, final);
}

// ESC [ ... ; ROOM is how many bytes it may span before it is over-long.
static decoded_key decode_csi(decoder_state *state, const unsigned char *bytes, std::size_t length,
                              bool final, std::size_t room) {
    if (length < 3) {
        return unfinished(length, final);
    }
    if (bytes[2] == '[') { // Linux console F1-F5: ESC [ [ letter
        return length < 4 ? unfinished(length, final) : key_of(KEY_OTHER, 4);
    }
    if (bytes[2] == 'M') { // old-style mouse report: three raw bytes follow
        return length < 6 ? unfinished(length, final) : key_of(KEY_OTHER, 6);
    }
    control_sequence sequence;
    parse_control_sequence(bytes, length, &sequence);
    if (sequence.final_byte == 0) {
        if (sequence.length < length) {
            return key_of(KEY_OTHER, sequence.length);
        }
        return sequence_ran_out(
            state, {sequence_kind::control_sequence, sequence.marker, sequence.irregular}, bytes,
            length, final, room);
    }
    if (sequence.length > room) {
        // What it is when it arrives a buffer at a time: at most a reply.
        return key_of(reply_key(sequence.marker, sequence.irregular, sequence.final_byte),
                      sequence.length);
    }
    if (starts_paste(sequence)) {
        return start_inside(state, {sequence_kind::paste, 0, false}, sequence.length, bytes, length,
                            final);
    }
    return key_of(control_sequence_key(sequence), sequence.length);
}

// ESC O digits final: application-mode cursor keys and F1-F4.
static decoded_key decode_ss3(decoder_state *state, const unsigned char *bytes, std::size_t length,
                              bool final, std::size_t room) {
    std::size_t at = 2;
    while (at < length && in_range(bytes[at], '0', '9')) {
        ++at;
    }
    if (at == length) {
        return sequence_ran_out(state, {sequence_kind::control_sequence, 0, false}, bytes, length,
                                final, room);
    }
    if (is_final(bytes[at])) {
        return key_of(cursor_key(bytes[at]), at + 1);
    }
    // A byte that cannot be part of the sequence ends it before that byte.
    return key_of(KEY_OTHER, at);
}

// ESC and a byte that is not ESC: a sequence, a string, or a key with Alt held.
static decoded_key decode_escape(decoder_state *state, const unsigned char *bytes,
                                 std::size_t length, bool final, std::size_t room) {
    switch (bytes[1]) {
    case '[':
        return decode_csi(state, bytes, length, final, room);
    case 'O':
        return decode_ss3(state, bytes, length, final, room);
    case ']':
        return start_inside(state, {sequence_kind::command_string, 0, false}, 2, bytes, length,
                            final);
    case 'P':
    case '_':
    case '^':
    case 'X':
        return start_inside(state, {sequence_kind::string, 0, false}, 2, bytes, length, final);
    default:
        // ESC before a key is Alt; the key stays what it is.
        return after_prefix(decode_character(bytes + 1, length - 1, final), 1);
    }
}

static decoded_key decode_sequence(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, bool final) {
    if (length == 0) {
        return NEED_MORE;
    }
    if (bytes[0] != ESC) {
        return decode_character(bytes, length, final);
    }
    std::size_t escapes = 1;
    while (escapes < length && bytes[escapes] == ESC) {
        ++escapes;
    }
    if (escapes == length) {
        // Only here, with nothing after it, is ESC the ESC key (ESC ESC too:
        // Alt with Esc).
        return final ? key_of(KEY_ESCAPE, length) : NEED_MORE;
    }
    // Every ESC before the last is Alt held with what the last one starts.
    const std::size_t alt = escapes - 1;
    const std::size_t room = alt < LONGEST_SEQUENCE ? LONGEST_SEQUENCE - alt : 0;
    return after_prefix(decode_escape(state, bytes + alt, length - alt, final, room), alt);
}

decoded_key decode_key(decoder_state *state, const unsigned char *bytes, std::size_t length,
                       bool final) {
    if (state->inside != sequence_kind::none) {
        return continue_inside(state, bytes, length, final);
    }
    const decoded_key decoded = decode_sequence(state, bytes, length, final);
    if (decoded.status == decode_status::need_more && length >= LONGEST_SEQUENCE) {
        return key_of(KEY_OTHER, length);
    }
    return decoded;
}

} // namespace platform

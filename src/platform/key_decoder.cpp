#include "platform/key_decoder.hpp"

#include "platform/layout_keys.hpp"

#include <algorithm>

namespace platform {

static constexpr unsigned char ESC = 0x1B;
static constexpr unsigned char BEL = 0x07;

// ---- answers ----

static constexpr terminal_input NOTHING{input_kind::nothing, 0, terminal_reply::other,
                                        signal_key::interrupt};

static terminal_input key_input(virtual_key key) {
    return terminal_input{input_kind::key, key, terminal_reply::other, signal_key::interrupt};
}

static terminal_input reply_input(terminal_reply reply) {
    return terminal_input{input_kind::reply, 0, reply, signal_key::interrupt};
}

static terminal_input signal_input(signal_key signal) {
    return terminal_input{input_kind::signal, 0, terminal_reply::other, signal};
}

static decoded_key decoded_as(terminal_input input, std::size_t consumed) {
    return decoded_key{decode_status::decoded, consumed, input};
}

static decoded_key key_of(virtual_key key, std::size_t consumed) {
    return decoded_as(key_input(key), consumed);
}

static constexpr decoded_key NEED_MORE{decode_status::need_more, 0, NOTHING};

static decoded_key skipped(std::size_t consumed) {
    return consumed > 0 ? decoded_key{decode_status::skipped, consumed, NOTHING} : NEED_MORE;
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
};

// Codes of the keyboard protocol and of xterm's other-keys forms: Unicode for
// text keys, the protocol's own numbers for the keypad. Lock bits and the
// other modifiers never change the key.
static constexpr code_key PROTOCOL_KEYS[] = {
    {27, KEY_ESCAPE},  {32, KEY_SPACE},    {115, KEY_S},    {83, KEY_S},
    {57417, KEY_LEFT}, {57418, KEY_RIGHT}, {57419, KEY_UP}, {57420, KEY_DOWN},
};

struct code_signal {
    unsigned long code;
    signal_key signal;
};

// The codes that are Ctrl+C, Ctrl+\ and Ctrl+Z with the Ctrl bit: what the
// byte would have done. xterm sends a letter with Shift or Caps Lock as its
// capital (Ctrl+C with Caps Lock is 27;5;67), where the byte would have been
// the same.
static constexpr code_signal CTRL_SIGNALS[] = {
    {99, signal_key::interrupt}, {67, signal_key::interrupt}, {92, signal_key::quit},
    {122, signal_key::suspend},  {90, signal_key::suspend},
};

static terminal_input protocol_input(unsigned long code, unsigned long modifiers,
                                     unsigned long event) {
    if (!is_key_down(event)) {
        return NOTHING;
    }
    if (modifiers > 0 && ((modifiers - 1) & CTRL_BIT) != 0) {
        for (const code_signal &known : CTRL_SIGNALS) {
            if (known.code == code) {
                return signal_input(known.signal);
            }
        }
    }
    for (const code_key &known : PROTOCOL_KEYS) {
        if (known.code == code) {
            return key_input(known.key);
        }
    }
    return key_input(KEY_OTHER);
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
// The mode whose state CSI ? 2004 ; Ps $ y reports.
static constexpr unsigned long PASTE_MODE = 2004;
// Parameters of win32-input-mode: Vk ; Sc ; Uc ; Kd ; Cs ; Rc.
static constexpr std::size_t MOST_PARAMETERS = 6;

struct control_sequence {
    unsigned char marker;       // '<' '=' '>' '?', or 0
    unsigned char intermediate; // the last intermediate byte before the final, or 0
    std::size_t parameters;     // separated by ';'; 0 without any parameter byte
    std::size_t fields;         // parameters and their ':' sub-parameters
    // Each parameter's first field; of the keyboard protocol's
    // code[:shifted:base] ; modifiers[:event], the base and the event too.
    unsigned long value[MOST_PARAMETERS];
    unsigned long base; // the key of the base layout: 0 when none is given
    unsigned long event;
    // A marker byte past the start, or a parameter after an intermediate:
    // no key, and no reply that is told apart.
    bool irregular;
    unsigned char final_byte; // 0 when the bytes ended first
    std::size_t length;       // bytes it spans so far
};

static unsigned long *field_of(control_sequence *sequence, std::size_t parameter,
                               std::size_t sub_parameter) {
    if (sub_parameter == 0) {
        return parameter < MOST_PARAMETERS ? &sequence->value[parameter] : nullptr;
    }
    if (parameter == 0) {
        return sub_parameter == 2 ? &sequence->base : nullptr;
    }
    return parameter == 1 && sub_parameter == 1 ? &sequence->event : nullptr;
}

// rxvt ends Shift and Ctrl with function keys at '$': ESC [ digits $.
static bool ends_at_dollar(const control_sequence &sequence) {
    return sequence.marker == 0 && sequence.fields == 1 && !sequence.irregular;
}

// Parses from AT, where the parameters (or a private marker) start.
static void parse_control_sequence(const unsigned char *bytes, std::size_t length, std::size_t at,
                                   control_sequence *sequence) {
    *sequence = control_sequence{};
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
        if (is_intermediate(byte)) {
            sequence->intermediate = byte;
            continue;
        }
        if (is_marker(byte) || (is_parameter(byte) && sequence->intermediate != 0)) {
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
           !sequence.irregular && sequence.intermediate == 0 && sequence.value[0] == PASTE_START;
}

// What a terminal reports with a private marker: a reply, never a key.
static terminal_input reply_of(unsigned char marker, bool irregular, unsigned char intermediate,
                               unsigned char final_byte, const control_sequence *parsed) {
    if (marker != '?') {
        return key_input(KEY_OTHER); // a mouse report (<), a secondary reply (>)
    }
    if (final_byte == 'c' && !irregular && intermediate == 0) {
        return reply_input(terminal_reply::device_attributes);
    }
    if (parsed != nullptr && final_byte == 'y' && intermediate == '$' && !irregular &&
        parsed->parameters == 2 && parsed->value[0] == PASTE_MODE) {
        switch (parsed->value[1]) {
        case 0:
            return reply_input(terminal_reply::paste_mode_unknown);
        case 1:
        case 3:
            return reply_input(terminal_reply::paste_mode_set);
        case 2:
        case 4:
            return reply_input(terminal_reply::paste_mode_reset);
        default:
            break;
        }
    }
    return reply_input(terminal_reply::other);
}

// Windows Terminal's win32-input-mode: a console key record as a sequence.
static terminal_input win32_input(const control_sequence &sequence) {
    const unsigned long key = sequence.value[0];
    const unsigned long character = sequence.value[2];
    const bool key_down = sequence.value[3] != 0;
    // LEFT_CTRL_PRESSED and RIGHT_CTRL_PRESSED of the control key state.
    const bool ctrl = (sequence.value[4] & 0x0C) != 0;
    if (!key_down) {
        return NOTHING;
    }
    if (character == 3 || (ctrl && key == 'C')) {
        return signal_input(signal_key::interrupt);
    }
    if (character == 28 || (ctrl && key == 0xDC)) { // 0xDC: the \ key
        return signal_input(signal_key::quit);
    }
    if (character == 26 || (ctrl && key == 'Z')) {
        return signal_input(signal_key::suspend);
    }
    if (key == 0 && character > 0 && character < 0x80) {
        const unsigned char byte = static_cast<unsigned char>(character);
        return decode_character(&byte, 1, true).input;
    }
    // A modifier's own key-down stays its own code, which the wait reads past.
    return key_input(key > 0 && key < KEY_OTHER ? static_cast<virtual_key>(key) : KEY_OTHER);
}

// What a whole sequence is, decided on all its parts, never on the final byte alone.
static terminal_input control_sequence_input(const control_sequence &sequence) {
    if (sequence.marker != 0) {
        return reply_of(sequence.marker, sequence.irregular, sequence.intermediate,
                        sequence.final_byte, &sequence);
    }
    if (sequence.irregular || sequence.intermediate != 0) {
        return key_input(KEY_OTHER);
    }
    switch (sequence.final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        return is_key_down(sequence.event) ? key_input(cursor_key(sequence.final_byte)) : NOTHING;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // With parameters or a marker these are replies and other functions.
        return key_input(sequence.parameters == 0 ? cursor_key(sequence.final_byte) : KEY_OTHER);
    case 'u':
        return sequence.parameters <= 3
                   ? protocol_input(layout_key_code(sequence.value[0], sequence.base),
                                    sequence.value[1], sequence.event)
                   : key_input(KEY_OTHER);
    case '~':
        return sequence.parameters == 3 && sequence.value[0] == MODIFY_OTHER_KEYS
                   ? protocol_input(sequence.value[2], sequence.value[1], sequence.event)
                   : key_input(KEY_OTHER);
    case '_':
        return sequence.parameters <= MOST_PARAMETERS ? win32_input(sequence)
                                                      : key_input(KEY_OTHER);
    default:
        return key_input(KEY_OTHER);
    }
}

// ---- what the state is inside of: strings, pastes, over-long sequences ----

static decoded_key end_inside(decoder_state *state, std::size_t consumed,
                              terminal_input input = key_input(KEY_OTHER)) {
    *state = decoder_state{};
    return decoded_as(input, consumed);
}

// The bytes up to SURE belong to what the state is inside of; those after, up
// to LENGTH, may be the start of its end.
static decoded_key goes_on(decoder_state *state, std::size_t sure, std::size_t length,
                           input_end end) {
    switch (end) {
    case input_end::closed:
        // Cut short by the wait or the end of input: one non-command key, never ESC.
        return end_inside(state, length);
    case input_end::answered:
        // Only a paste outlasts the terminal's answer: its end is still to come.
        return state->inside == sequence_kind::paste ? skipped(length) : end_inside(state, length);
    default:
        return skipped(sure);
    }
}

static constexpr unsigned char ST_8_BIT = 0x9C;

// Strings end at ST (ESC \, or its 8-bit form outside a UTF-8 character), OSC
// also at BEL. Any other ESC ends a string too, as terminals parse it, and
// starts the next key.
static decoded_key continue_string(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, input_end end) {
    std::size_t character_left = 0; // continuation bytes of a UTF-8 character
    for (std::size_t at = 0; at < length; ++at) {
        const unsigned char byte = bytes[at];
        if (byte == BEL && state->inside == sequence_kind::command_string) {
            return end_inside(state, at + 1);
        }
        if (byte == ST_8_BIT && character_left == 0) {
            return end_inside(state, at + 1);
        }
        if (byte == ESC) {
            if (at + 1 == length) {
                return goes_on(state, at, length, end);
            }
            return end_inside(state, bytes[at + 1] == '\\' ? at + 2 : at);
        }
        if ((byte & 0xC0) == 0x80 && character_left > 0) {
            --character_left;
        } else {
            character_left = utf8_length(byte) - 1;
        }
    }
    return goes_on(state, length, length, end);
}

static constexpr unsigned char PASTE_END[] = {ESC, '[', '2', '0', '1', '~'};

// A paste is the user's text, ESC bytes and all: only its own end ends it.
static decoded_key continue_paste(decoder_state *state, const unsigned char *bytes,
                                  std::size_t length, input_end end) {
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
            return goes_on(state, at, length, end);
        }
    }
    return goes_on(state, length, length, end);
}

// No key is this long, but a reply can be (xterm's device attributes are 35
// bytes): the rest is skipped to the final byte, and only a reply is told.
static decoded_key continue_control_sequence(decoder_state *state, const unsigned char *bytes,
                                             std::size_t length, input_end end) {
    for (std::size_t at = 0; at < length; ++at) {
        const unsigned char byte = bytes[at];
        if (is_final(byte)) {
            const terminal_input input =
                reply_of(state->marker, state->irregular, state->intermediate, byte, nullptr);
            return end_inside(state, at + 1, input);
        }
        if (is_intermediate(byte)) {
            state->intermediate = byte;
        } else if (is_marker(byte) || state->intermediate != 0) {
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

// Enters a string, a paste or an over-long sequence after its first bytes.
static decoded_key start_inside(decoder_state *state, const decoder_state &entered,
                                std::size_t introducer, const unsigned char *bytes,
                                std::size_t length, input_end end) {
    *state = entered;
    const decoded_key rest = continue_inside(state, bytes + introducer, length - introducer, end);
    return rest.status == decode_status::need_more ? skipped(introducer)
                                                   : after_prefix(rest, introducer);
}

// ---- sequences after ESC ----

// A string (OSC, DCS, APC, PM, SOS) after its ESC and introducer. Its bytes
// are kept while they fit: a terminal sends its own strings whole before it
// answers, so one that its answer finds still open was none, but the
// introducer with Alt, and what followed it are keys.
static decoded_key decode_string(decoder_state *state, sequence_kind kind,
                                 const unsigned char *bytes, std::size_t length, input_end end) {
    constexpr std::size_t INTRODUCER = 2;
    decoder_state probe{kind, 0, 0, false};
    const decoded_key whole =
        continue_inside(&probe, bytes + INTRODUCER, length - INTRODUCER, input_end::open);
    if (whole.status == decode_status::decoded) {
        return after_prefix(whole, INTRODUCER);
    }
    switch (end) {
    case input_end::answered:
        return after_prefix(decode_character(bytes + 1, 1, true), 1);
    case input_end::closed:
        return key_of(KEY_OTHER, length);
    default:
        return length < LONGEST_SEQUENCE ? NEED_MORE
                                         : start_inside(state, decoder_state{kind, 0, 0, false},
                                                        INTRODUCER, bytes, length, end);
    }
}

// A control sequence whose bytes ran out: more bytes, one key when none will
// come, or, once it fills the buffer, the rest skipped to its end.
static decoded_key sequence_ran_out(decoder_state *state, const control_sequence &sequence,
                                    const unsigned char *bytes, std::size_t length, input_end end,
                                    std::size_t room) {
    if (length >= room && end == input_end::open) {
        const decoder_state long_sequence{sequence_kind::control_sequence, sequence.marker,
                                          sequence.intermediate, sequence.irregular};
        return start_inside(state, long_sequence, length, bytes, length, end);
    }
    return unfinished(length, end != input_end::open);
}

// ESC [ ... and ESC O ...; ROOM is how many bytes it may span before it is
// over-long.
static decoded_key decode_control_sequence(decoder_state *state, const unsigned char *bytes,
                                           std::size_t length, input_end end, std::size_t room) {
    const bool final = end != input_end::open;
    const bool ss3 = bytes[1] == 'O';
    if (length < 3) {
        return unfinished(length, final);
    }
    if (!ss3 && bytes[2] == '[') { // Linux console F1-F5: ESC [ [ letter
        return length < 4 ? unfinished(length, final) : key_of(KEY_OTHER, 4);
    }
    if (!ss3 && bytes[2] == 'M') { // old-style mouse report: three raw bytes follow
        return length < 6 ? unfinished(length, final) : key_of(KEY_OTHER, 6);
    }
    control_sequence sequence;
    parse_control_sequence(bytes, length, 2, &sequence);
    if (sequence.final_byte == 0) {
        if (sequence.length < length) {
            return key_of(KEY_OTHER, sequence.length);
        }
        return sequence_ran_out(state, sequence, bytes, length, end, room);
    }
    if (sequence.length > room) {
        // What it is when it arrives a buffer at a time: at most a reply.
        return decoded_as(reply_of(sequence.marker, sequence.irregular, sequence.intermediate,
                                   sequence.final_byte, nullptr),
                          sequence.length);
    }
    if (ss3) {
        // Application-mode cursor keys (rxvt's Ctrl+cursor in lower case),
        // F1-F4, and with parameters as VTE and mlterm send them modified.
        const bool cursor = sequence.marker == 0 && sequence.intermediate == 0 &&
                            !sequence.irregular && is_key_down(sequence.event);
        return key_of(cursor ? cursor_key(sequence.final_byte) : KEY_OTHER, sequence.length);
    }
    if (starts_paste(sequence)) {
        return start_inside(state, decoder_state{sequence_kind::paste, 0, 0, false},
                            sequence.length, bytes, length, end);
    }
    return decoded_as(control_sequence_input(sequence), sequence.length);
}

// ESC and a byte that is not ESC: a sequence, a string, or a key with Alt held.
static decoded_key decode_escape(decoder_state *state, const unsigned char *bytes,
                                 std::size_t length, input_end end, std::size_t room) {
    switch (bytes[1]) {
    case '[':
    case 'O':
        return decode_control_sequence(state, bytes, length, end, room);
    case ']':
        return decode_string(state, sequence_kind::command_string, bytes, length, end);
    case 'P':
    case '_':
    case '^':
    case 'X':
        return decode_string(state, sequence_kind::string, bytes, length, end);
    default:
        // ESC before a key is Alt; the key stays what it is.
        return after_prefix(decode_character(bytes + 1, length - 1, end != input_end::open), 1);
    }
}

// The 7-bit form of an 8-bit introducer (CSI, SS3, DCS, OSC, PM, APC, SOS),
// or 0. At the start of a key such a byte is no part of a UTF-8 character.
static unsigned char seven_bit_introducer(unsigned char byte) {
    switch (byte) {
    case 0x9B:
        return '[';
    case 0x8F:
        return 'O';
    case 0x90:
        return 'P';
    case 0x9D:
        return ']';
    case 0x9E:
        return '^';
    case 0x9F:
        return '_';
    case 0x98:
        return 'X';
    default:
        return 0;
    }
}

// An 8-bit introducer decoded as ESC and its 7-bit form.
static decoded_key decode_eight_bit(decoder_state *state, unsigned char introducer,
                                    const unsigned char *bytes, std::size_t length, input_end end) {
    unsigned char seven_bit[LONGEST_SEQUENCE + 1] = {ESC, introducer};
    const std::size_t taken = std::min(length, LONGEST_SEQUENCE) - 1;
    std::copy(bytes + 1, bytes + 1 + taken, seven_bit + 2);
    decoded_key decoded = decode_escape(state, seven_bit, taken + 2, end, LONGEST_SEQUENCE + 1);
    if (decoded.status != decode_status::need_more) {
        decoded.consumed = decoded.consumed > 1 ? decoded.consumed - 1 : decoded.consumed;
    }
    return decoded;
}

static decoded_key decode_sequence(decoder_state *state, const unsigned char *bytes,
                                   std::size_t length, input_end end) {
    if (length == 0) {
        return NEED_MORE;
    }
    if (const unsigned char introducer = seven_bit_introducer(bytes[0])) {
        return decode_eight_bit(state, introducer, bytes, length, end);
    }
    if (bytes[0] != ESC) {
        return decode_character(bytes, length, end != input_end::open);
    }
    std::size_t escapes = 1;
    while (escapes < length && bytes[escapes] == ESC) {
        ++escapes;
    }
    if (escapes == length) {
        // Only here, with nothing after it, is ESC the ESC key (ESC ESC too:
        // Alt with Esc).
        return end != input_end::open ? key_of(KEY_ESCAPE, length) : NEED_MORE;
    }
    // Every ESC before the last is Alt held with what the last one starts.
    const std::size_t alt = escapes - 1;
    const std::size_t room = alt < LONGEST_SEQUENCE ? LONGEST_SEQUENCE - alt : 0;
    const decoded_key last = decode_escape(state, bytes + alt, length - alt, end, room);
    if (alt > 0 && last.status == decode_status::decoded && last.input.kind == input_kind::reply) {
        // No reply comes with Alt: the ESC before it was the Esc key.
        return key_of(KEY_ESCAPE, alt);
    }
    return after_prefix(last, alt);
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

// The framing of terminal input: where each thing the bytes hold starts and
// ends (ESC and Alt, the 7-bit and 8-bit introducers, strings, pastes,
// over-long sequences), what carries across reads, and what the bytes are
// worth when the input ends. What a control sequence means is
// sequence_meanings'.
#include "decoder/decoder_inputs.hpp"
#include "decoder/layout_keys.hpp"
#include "decoder/sequence_meanings.hpp"
#include "decoder/utf8_walker.hpp"

namespace decoder {

static constexpr decode_step NEED_MORE{decode_status::need_more, 0, NO_INPUT};

static decode_step decoded(terminal_input input, std::size_t consumed) {
    return {decode_status::decoded, consumed, input};
}

static decode_step key_of(virtual_key key, std::size_t consumed) {
    return decoded(key_input(key), consumed);
}

static decode_step skipped(std::size_t consumed) {
    return consumed > 0 ? decode_step{decode_status::skipped, consumed, NO_INPUT} : NEED_MORE;
}

// The step for the bytes after a prefix of the same key.
static decode_step after_prefix(decode_step step, std::size_t prefix) {
    if (step.status != decode_status::need_more) {
        step.consumed += prefix;
    }
    return step;
}

// What an unfinished prefix is worth: more bytes while more may come, else
// one non-command key that swallows it. Never ESC.
static decode_step unfinished(std::size_t length, input_end end) {
    return end == input_end::open ? NEED_MORE : key_of(KEY_OTHER, length);
}

// ---- introducers ----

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

// Only their 8-bit forms start anything alone: a printable byte is its own key.
static bool is_c1_introducer(unsigned char byte) {
    return byte >= 0x80 &&
           (byte == C1_CSI || byte == C1_SS3 || string_kind(byte) != sequence_kind::none);
}

// ---- characters ----

// The character that starts the bytes, a broken UTF-8 one as far as it goes;
// length 0 while the bytes end inside it. A character cut short holds none
// of the 8-bit controls among its bytes: what is cut short is no character,
// so the first of them starts the key after it.
static utf8_character next_character(const unsigned char *bytes, std::size_t length) {
    utf8_character character = next_utf8_character(bytes, length);
    if (character.length > 0 && character.length < utf8_length(bytes[0])) {
        for (std::size_t at = 1; at < character.length; ++at) {
            if (is_c1_introducer(bytes[at]) || bytes[at] == C1_ST) {
                character.length = at;
                break;
            }
        }
    }
    return character;
}

static std::size_t character_length(const unsigned char *bytes, std::size_t length) {
    return next_character(bytes, length).length;
}

// A character as one byte or one UTF-8 sequence, broken ones included.
static decode_step decode_character(const unsigned char *bytes, std::size_t length, input_end end) {
    const utf8_character character = next_character(bytes, length);
    if (character.length == 0) {
        return unfinished(length, end);
    }
    if (bytes[0] < 0x80) {
        return key_of(byte_key(bytes[0]), character.length);
    }
    // A character cut short is no character, whatever its bits would spell.
    return key_of(character.whole ? character_key(character.code) : KEY_OTHER, character.length);
}

// ---- pastes ----

static constexpr unsigned long PASTE_START = 200;

static bool is_plain(const control_sequence &sequence) {
    return sequence.marker == 0 && sequence.intermediate == 0 && !sequence.irregular;
}

static bool starts_paste(const control_sequence &sequence) {
    return is_plain(sequence) && sequence.final_byte == '~' && sequence.fields == 1 &&
           sequence.parameter[0] == PASTE_START;
}

// ---- what the state is inside of: strings, pastes, over-long sequences ----

static decode_step end_inside(decoder_state *state, std::size_t consumed,
                              terminal_input input = OTHER_KEY) {
    *state = decoder_state{};
    return decoded(input, consumed);
}

// The bytes up to SURE belong to what the state is inside of; those after, up
// to LENGTH, may be the start of its end.
static decode_step goes_on(decoder_state *state, std::size_t sure, std::size_t length,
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
    // Ended by an ESC that is not its terminator, which starts the next key.
    bool cut;
    // Past the string when it ended (at the ESC when cut); else how far its
    // bytes are surely its own, short of what may be the start of its end or
    // of a character.
    std::size_t at;
};

// Strings end at ST (ESC \ or its 8-bit form), OSC also at BEL. Any other ESC
// cuts a string, as terminals parse it. A byte inside a UTF-8 character is
// that character's.
static string_scan scan_string(sequence_kind kind, const unsigned char *bytes, std::size_t from,
                               std::size_t length) {
    for (std::size_t at = from; at < length;) {
        const unsigned char byte = bytes[at];
        if (byte == C1_ST || (byte == BEL && kind == sequence_kind::command_string)) {
            return {true, false, at + 1};
        }
        if (byte == ESC) {
            if (at + 1 == length) {
                return {false, false, at};
            }
            const bool terminator = bytes[at + 1] == '\\';
            return {true, !terminator, terminator ? at + 2 : at};
        }
        const std::size_t taken = character_length(bytes + at, length - at);
        if (taken == 0) {
            return {false, false, at};
        }
        at += taken;
    }
    return {false, false, length};
}

static decode_step continue_string(decoder_state *state, const unsigned char *bytes,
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
static decode_step continue_paste(decoder_state *state, const unsigned char *bytes,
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
static decode_step continue_control_sequence(decoder_state *state, const unsigned char *bytes,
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
            return end_inside(state, at + 1, reply_meaning(tail));
        }
        if (is_intermediate(byte) || is_marker(byte)) {
            state->irregular = true;
        } else if (!is_parameter(byte)) {
            return end_inside(state, at);
        }
    }
    return goes_on(state, length, length, end);
}

static decode_step continue_inside(decoder_state *state, const unsigned char *bytes,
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
static decode_step start_inside(decoder_state *state, const decoder_state &entered,
                                std::size_t introducer, const unsigned char *bytes,
                                std::size_t length, input_end end) {
    *state = entered;
    const decode_step rest = continue_inside(state, bytes + introducer, length - introducer, end);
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
static decode_step sequence_ran_out(decoder_state *state, const decoder_state &long_sequence,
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
static decode_step fixed_length(const unsigned char *bytes, std::size_t length, std::size_t from,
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
static decode_step decode_control_sequence(decoder_state *state, const unsigned char *bytes,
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
        return decoded(reply_meaning(sequence), sequence.length);
    }
    if (starts_paste(sequence)) {
        return start_inside(state, {sequence_kind::paste, 0, false, {}}, sequence.length, bytes,
                            length, end);
    }
    return decoded(sequence_meaning(sequence), sequence.length);
}

// A string is kept whole while it fits, so that its end can still show it
// was none; a longer one is the terminal's own, skipped as it comes.
static decode_step decode_string(decoder_state *state, sequence_kind kind,
                                 const unsigned char *bytes, std::size_t length, input_end end,
                                 std::size_t room) {
    const std::size_t introducer = introducer_length(bytes);
    const string_scan scan = scan_string(kind, bytes, introducer, length);
    if (scan.ended && !scan.cut) {
        return key_of(KEY_OTHER, scan.at);
    }
    // Where the string is decided: at the ESC that cuts it and the byte after
    // that, or at the end of what has come.
    const std::size_t seen = scan.ended ? scan.at + 2 : length + 1;
    if (seen <= room && (scan.ended || end != input_end::open)) {
        // The terminal writes its strings whole, up to their terminator,
        // before its answer and within the clock's wait: this was a key, with
        // Alt where an ESC came first, and what followed is keys.
        return after_prefix(decode_character(bytes + introducer - 1, 1, end), introducer - 1);
    }
    if (scan.ended || end != input_end::open) {
        // Longer than any key: the terminal's own, one key however it ends.
        return key_of(KEY_OTHER, scan.ended ? scan.at : length);
    }
    if (length < room) {
        return NEED_MORE;
    }
    *state = decoder_state{kind, 0, false, {}};
    return skipped(scan.at);
}

// What an introducer starts (ESC and its second byte, or an 8-bit one): a
// sequence, a string, or a key with Alt held.
static decode_step decode_introduced(decoder_state *state, const unsigned char *bytes,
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

static decode_step decode_sequence(decoder_state *state, const unsigned char *bytes,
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
    const decode_step step = decode_introduced(state, bytes + alt, length - alt, end, room);
    // No reply is Alt with something: the ESC before it was the Esc key,
    // pressed just before the terminal answered. A long one is known by its
    // marker as it starts.
    const bool reply = step.status == decode_status::decoded
                           ? step.input.kind == input_kind::reply
                           : state->inside == sequence_kind::control_sequence &&
                                 (state->marker == '?' || state->answer.step != 0);
    if (alt > 0 && reply) {
        *state = decoder_state{};
        return key_of(KEY_ESCAPE, alt);
    }
    return after_prefix(step, alt);
}

decode_step decode_next(decoder_state *state, const unsigned char *bytes, std::size_t length,
                        input_end end) {
    if (state->inside != sequence_kind::none) {
        return continue_inside(state, bytes, length, end);
    }
    const decode_step decoded = decode_sequence(state, bytes, length, end);
    if (decoded.status == decode_status::need_more && length >= LONGEST_SEQUENCE) {
        return key_of(KEY_OTHER, length);
    }
    return decoded;
}

} // namespace decoder

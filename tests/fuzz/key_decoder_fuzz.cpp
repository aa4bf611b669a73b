// Fuzzes the terminal key decoder with what a terminal, a pipe or an attacker
// could send, and checks what keyremote relies on:
// - it never reads past the bytes it was given (the input is copied to a
//   buffer of exactly that size, so AddressSanitizer sees any overread);
// - every answer consumes no more than was given; an input takes no bytes only
//   to end a string whose bytes went before; bytes are skipped only inside a
//   string, a paste or a long sequence, and what is left then needs more;
//   more is asked for only while more may come (before the terminal's answer,
//   never with bytes left), and never with a full buffer;
// - ESC, which quits the game, comes only from ESC bytes that nothing follows
//   once no more will come, from ESC bytes just before a reply, or from the
//   Esc key pressed in a keyboard protocol; a reply only from a CSI ? form,
//   and the device-attributes reply from every form of the answer;
// - a device-attributes answer is that reply whatever comes before it, never
//   a key, unless a paste holds it;
// - a string made of known keys decodes back to exactly those inputs, whole,
//   in pieces of any size with the terminal's answer between any two keys,
//   and through the key reader in reads of any size; an answer after whole
//   keys changes nothing;
// - a key release never gives a command or signal key, nor does a reply;
// - a string or a paste of any length gives one non-command key and leaks
//   none of its bytes: the key after it is intact.
// - between any two keys of a stream, a key that sends nothing, in any of its
//   forms, changes nothing that is sent.

#include "../shared/decoded_input.hpp"
#include "decoder/key_decoder.hpp"
#include "reader/key_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using decoder::decode_next;
using decoder::decode_status;
using decoder::decode_step;
using decoder::decoder_state;
using decoder::input_end;
using decoder::input_kind;
using decoder::sequence_kind;
using decoder::terminal_reply;

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char C1_CSI = 0x9B;

constexpr input_end ENDS[] = {input_end::open, input_end::answered, input_end::closed};

[[noreturn]] void fail() {
    std::abort();
}

// The inputs the checks name: decoded::S, decoded::ESCAPE, ...
using namespace decoded;

bool inside(const decoder_state &state) {
    return state.inside != sequence_kind::none;
}

bool same_state(const decoder_state &left, const decoder_state &right) {
    return left.inside == right.inside && left.marker == right.marker &&
           left.irregular == right.irregular;
}

// The value of a decimal field; empty is 0, and huge stays huge.
unsigned long field_value(const std::string &field) {
    unsigned long value = 0;
    for (const char digit : field) {
        value = std::min(value * 10 + static_cast<unsigned long>(digit - '0'), 99999999ul);
    }
    return value;
}

std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts(1);
    for (const char byte : text) {
        if (byte == separator) {
            parts.emplace_back();
        } else {
            parts.back() += byte;
        }
    }
    return parts;
}

// Field J of parameter I of "p;p:s;p", or "" when there is none.
std::string field(const std::vector<std::string> &parameters, std::size_t i, std::size_t j) {
    if (i >= parameters.size()) {
        return "";
    }
    const std::vector<std::string> fields = split(parameters[i], ':');
    return j < fields.size() ? fields[j] : "";
}

// The bytes after the ESC bytes before a CSI, and its introducer: what comes
// after CSI, or false when it is no CSI.
bool csi_body(const unsigned char *bytes, std::size_t length, std::string *body) {
    std::size_t at = 0;
    while (at < length && bytes[at] == ESC) {
        ++at;
    }
    if (at < length && bytes[at] == C1_CSI) {
        *body = std::string(bytes + at + 1, bytes + length);
        return true;
    }
    if (at > 0 && at < length && bytes[at] == '[') {
        *body = std::string(bytes + at + 1, bytes + length);
        return true;
    }
    return false;
}

// The Esc key pressed in a keyboard protocol, after any ESC for Alt: CSI 27
// [fields] u, CSI 27 ; modifiers ; 27 ~ (neither released), or a
// win32-input-mode key-down of virtual key 27.
bool is_encoded_esc_key(const unsigned char *bytes, std::size_t length) {
    std::string text;
    if (!csi_body(bytes, length, &text) || text.empty()) {
        return false;
    }
    const char final_byte = text.back();
    const std::string body = text.substr(0, text.size() - 1);
    if (body.find_first_not_of("0123456789;:") != std::string::npos) {
        return false;
    }
    const std::vector<std::string> parameters = split(body, ';');
    if (final_byte == '_') {
        return parameters.size() <= 6 && body.find(':') == std::string::npos &&
               field_value(field(parameters, 0, 0)) == 27 &&
               field_value(field(parameters, 3, 0)) == 1;
    }
    if (field_value(field(parameters, 1, 1)) > 2) {
        return false;
    }
    if (final_byte == 'u') {
        return parameters.size() <= 3 && field_value(field(parameters, 0, 0)) == 27;
    }
    return final_byte == '~' && parameters.size() == 3 &&
           field_value(field(parameters, 0, 0)) == 27 && field_value(field(parameters, 2, 0)) == 27;
}

// A reply starts CSI ?, with no ESC for Alt before it.
bool starts_reply(const unsigned char *bytes, std::size_t length) {
    return (length >= 3 && bytes[0] == ESC && bytes[1] == '[' && bytes[2] == '?') ||
           (length >= 2 && bytes[0] == C1_CSI && bytes[1] == '?');
}

// The device-attributes answer, told here on its own: CSI, an optional
// marker, parameters of digits, ';' and ':', final 'c', a marker or a
// parameter at least.
bool is_answer_form(const unsigned char *bytes, std::size_t length) {
    std::size_t at = length >= 2 && bytes[0] == ESC && bytes[1] == '[' ? 2 : 0;
    if (at == 0 && !(length >= 1 && bytes[0] == C1_CSI)) {
        return false;
    }
    at = at == 0 ? 1 : at;
    const std::size_t body = at;
    if (at < length && bytes[at] >= '<' && bytes[at] <= '?') {
        ++at;
    }
    while (at < length &&
           ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';' || bytes[at] == ':')) {
        ++at;
    }
    return at > body && at + 1 == length && bytes[at] == 'c';
}

void check_answer(const decoder_state &before, const decoder_state &after,
                  const unsigned char *bytes, std::size_t length, input_end end,
                  const decode_step &answer) {
    if (answer.consumed > length) {
        fail();
    }
    switch (answer.status) {
    case decode_status::need_more: {
        // Only while more may come, or before the answer with nothing given
        // but a paste it leaves open; never with the reader's buffer full,
        // and with nothing taken.
        const bool may_wait = end == input_end::open ||
                              (end == input_end::answered && length == 0 &&
                               (!inside(before) || before.inside == sequence_kind::paste)) ||
                              (end == input_end::closed && length == 0 && !inside(before));
        if (!may_wait || length >= decoder::LONGEST_SEQUENCE || answer.consumed != 0 ||
            !same_state(before, after)) {
            fail();
        }
        return;
    }
    case decode_status::skipped: {
        if (answer.consumed == 0 || !inside(after)) {
            fail();
        }
        if (end == input_end::answered) {
            // Before the answer only a paste goes on, and it takes all.
            if (after.inside != sequence_kind::paste || answer.consumed != length) {
                fail();
            }
            return;
        }
        if (end != input_end::open) {
            fail();
        }
        // What is left needs more bytes: the reader waits without asking again.
        decoder_state again = after;
        if (decode_next(&again, bytes + answer.consumed, length - answer.consumed, end).status !=
            decode_status::need_more) {
            fail();
        }
        return;
    }
    case decode_status::decoded:
        break;
    }
    if (inside(after) || (answer.consumed == 0 && !inside(before))) {
        fail();
    }
    // What a string, a paste or a long sequence ends with: never a command.
    if (inside(before) && sends(as_input(answer.input))) {
        fail();
    }
    if (answer.input.kind == input_kind::reply) {
        const bool attributes = answer.input.reply == terminal_reply::device_attributes;
        bool allowed = false;
        if (inside(before)) {
            allowed = before.inside == sequence_kind::control_sequence &&
                      (before.marker == '?' || attributes);
        } else {
            allowed = attributes ? is_answer_form(bytes, answer.consumed)
                                 : starts_reply(bytes, answer.consumed);
        }
        if (!allowed) {
            fail();
        }
    }
    // Every answer form whole is that reply.
    if (!inside(before) && answer.status == decode_status::decoded &&
        is_answer_form(bytes, answer.consumed) && as_input(answer.input) != ATTRIBUTES_REPLY) {
        fail();
    }
    if (answer.input.kind == input_kind::key && answer.input.key == decoder::KEY_ESCAPE) {
        const bool escapes = std::all_of(bytes, bytes + answer.consumed,
                                         [](unsigned char byte) { return byte == ESC; });
        const bool lone = end != input_end::open && answer.consumed == length;
        const std::size_t rest = length - answer.consumed;
        const unsigned char *next = bytes + answer.consumed;
        const bool before_reply = starts_reply(next, rest) || (rest > 0 && next[0] == C1_CSI) ||
                                  (rest > 1 && next[0] == ESC && next[1] == '[');
        if (!(escapes && (lone || before_reply)) && !is_encoded_esc_key(bytes, answer.consumed)) {
            fail();
        }
    }
}

decode_step checked_decode(decoder_state *state, const unsigned char *bytes, std::size_t length,
                           input_end end) {
    const decoder_state before = *state;
    const decode_step answer = decode_next(state, bytes, length, end);
    check_answer(before, *state, bytes, length, end, answer);
    return answer;
}

// The decoder's loop from AT while more may come; gives back where the bytes
// left start, which need more: the loop stops only there.
std::size_t take_open(decoder_state *state, const unsigned char *bytes, std::size_t at,
                      std::size_t length, std::vector<input> *inputs) {
    const std::size_t left =
        at + decode_into(state, bytes + at, length - at, input_end::open, inputs);
    decoder_state again = *state;
    if (checked_decode(&again, bytes + left, length - left, input_end::open).status !=
        decode_status::need_more) {
        fail();
    }
    return left;
}

// The decoder's loop deciding the bytes from AT as END says: every one is
// taken, and nothing is followed but a paste the answer leaves open.
void decide_rest(decoder_state *state, const unsigned char *bytes, std::size_t at,
                 std::size_t length, input_end end, std::vector<input> *inputs) {
    if (at + decode_into(state, bytes + at, length - at, end, inputs) != length) {
        fail();
    }
    if (!nothing_left_open(*state, end)) {
        fail();
    }
}

// Decodes every input of bytes given whole, which then end as LAST says.
std::vector<input> decode_whole(const unsigned char *bytes, std::size_t length, input_end last) {
    decoder_state state{};
    std::vector<input> inputs;
    const std::size_t at = take_open(&state, bytes, 0, length, &inputs);
    if (last != input_end::open) {
        decide_rest(&state, bytes, at, length, last, &inputs);
    }
    return inputs;
}

// ---- the key reader fed from memory, in reads whose sizes the input picks ----

struct memory_input {
    const unsigned char *bytes;
    std::size_t length;
    std::size_t at;
    const std::uint8_t *sizes;
    std::size_t size_count;
    std::size_t reads;
};

std::size_t piece_size(const std::uint8_t *sizes, std::size_t size_count, std::size_t index) {
    return 1 + (size_count > 0 ? sizes[index % size_count] % decoder::LONGEST_SEQUENCE : 0);
}

long read_memory(void *context, unsigned char *into, std::size_t room) {
    memory_input *input = static_cast<memory_input *>(context);
    const std::size_t count = std::min({piece_size(input->sizes, input->size_count, input->reads++),
                                        room, input->length - input->at});
    std::copy(input->bytes + input->at, input->bytes + input->at + count, into);
    input->at += count;
    return static_cast<long>(count);
}

// Bytes still to come always come in time; after the last, the wait runs out.
bool wait_memory(void *context, int) {
    const memory_input *input = static_cast<const memory_input *>(context);
    return input->at < input->length;
}

std::vector<input> read_inputs(const std::vector<unsigned char> &text, const std::uint8_t *sizes,
                               std::size_t size_count) {
    memory_input memory{text.data(), text.size(), 0, sizes, size_count, 0};
    const reader::byte_source source{read_memory, wait_memory, nullptr, nullptr, &memory, nullptr};
    reader::key_reader reader{};
    std::vector<input> inputs;
    decoder::terminal_input decoded{};
    while (reader::read_input(&reader, &source, &decoded)) {
        inputs.push_back(as_input(decoded));
        if (inputs.size() > text.size() + 1) {
            fail(); // more inputs than bytes: the reader is stuck
        }
    }
    return inputs;
}

// The text arriving in pieces whose sizes the input picks, the terminal's
// answer coming between two keys where the input says (BOUNDARIES are where
// keys end), then the end as LAST says.
std::vector<input> decode_in_pieces(const std::vector<unsigned char> &text,
                                    const std::vector<std::size_t> &boundaries,
                                    const std::uint8_t *sizes, std::size_t size_count,
                                    input_end last) {
    decoder_state state{};
    std::vector<input> inputs;
    std::size_t taken = 0;
    std::size_t arrived = 0;
    for (std::size_t piece = 0; arrived < text.size(); ++piece) {
        const std::size_t size = piece_size(sizes, size_count, piece);
        arrived = std::min(arrived + size, text.size());
        taken = take_open(&state, text.data(), taken, arrived, &inputs);
        if (size % 2 == 0 && std::binary_search(boundaries.begin(), boundaries.end(), arrived)) {
            decide_rest(&state, text.data(), taken, arrived, input_end::answered, &inputs);
            taken = arrived;
        }
    }
    decide_rest(&state, text.data(), taken, text.size(), last, &inputs);
    return inputs;
}

// A text decodes to the inputs, whole, in pieces with answers between keys,
// and through the reader; an answer at its end changes nothing.
void expect_inputs(const std::vector<unsigned char> &text, const std::vector<input> &inputs,
                   const std::vector<std::size_t> &boundaries, const std::uint8_t *sizes,
                   std::size_t size_count) {
    for (const input_end last : {input_end::closed, input_end::answered}) {
        if (decode_whole(text.data(), text.size(), last) != inputs ||
            decode_in_pieces(text, boundaries, sizes, size_count, last) != inputs) {
            fail();
        }
    }
    if (read_inputs(text, sizes, size_count) != inputs) {
        fail();
    }
}

// ---- generated inputs ----

// Reads the fuzz input a byte at a time, as zeros once it runs out.
struct picker {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;

    unsigned pick() {
        return at < size ? data[at++] : 0;
    }
};

// A text of whole keys, with where each ends.
struct key_text {
    std::vector<unsigned char> bytes;
    std::vector<input> inputs;
    std::vector<std::size_t> boundaries;

    void add(const std::string &more, input decoded) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        inputs.push_back(decoded);
        boundaries.push_back(bytes.size());
    }
};

std::string number(picker *input) {
    const unsigned choice = input->pick();
    return choice % 4 == 0 ? "" : std::to_string(choice * 37 % 1000);
}

std::string numbers(picker *input, unsigned count) {
    std::string text = number(input);
    for (unsigned i = 1; i < count; ++i) {
        text += ";" + number(input);
    }
    return text;
}

// Printable bytes and blanks, never ESC, BEL or an 8-bit control, as long as
// the input says.
std::string string_content(picker *input) {
    const std::size_t length = input->pick() * 9;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned byte = input->pick();
        text += static_cast<char>(byte == ESC || byte == BEL || byte >= 0x80 ? 's' : byte);
    }
    return text;
}

// Keys as terminals send them (decoded::KEY_FORMS), and an Esc pressed just
// before the terminal answered. ESC alone is left out: followed by another key
// it is Alt, so it is tested only at the end.
using known_key = key_form;
constexpr std::size_t KNOWN_COUNT = std::size(KEY_FORMS) + 1;
const known_key ESC_BEFORE_AN_ANSWER{"EscBeforeAnAnswer", "\x1b\x1b[?62;c", ESCAPE};

const known_key &known_key_at(std::size_t index) {
    return index < std::size(KEY_FORMS) ? KEY_FORMS[index] : ESC_BEFORE_AN_ANSWER;
}

void add_known_key(key_text *text, const known_key &known) {
    if (&known == &ESC_BEFORE_AN_ANSWER) {
        // An Esc pressed just before the terminal answered: two inputs.
        text->add("\x1b", ESCAPE);
        text->add("\x1b[?62;c", ATTRIBUTES_REPLY);
        return;
    }
    text->add(known.bytes, known.decoded);
}

const known_key &pick_known_key(picker *input) {
    return known_key_at(input->pick() % KNOWN_COUNT);
}

// Each input byte picks a known key; the last byte also says whether a lone
// ESC ends the string.
void check_known_keys(const std::uint8_t *data, std::size_t size) {
    key_text text;
    for (std::size_t at = 0; at < size && at < 64; ++at) {
        add_known_key(&text, known_key_at(data[at] % KNOWN_COUNT));
    }
    if (size > 0 && (data[size - 1] & 0x80) != 0) {
        text.add("\x1b", ESCAPE);
    }
    expect_inputs(text.bytes, text.inputs, text.boundaries, data, size);
}

// The rest of a text: a known key, and where it ends.
void check_followed(key_text *text, input first, picker *input, const std::uint8_t *data,
                    std::size_t size) {
    text->inputs = {first};
    text->boundaries = {text->bytes.size()};
    add_known_key(text, pick_known_key(input));
    expect_inputs(text->bytes, text->inputs, text->boundaries, data, size);
}

// A key release in each form, with any code and modifiers: nothing, and in a
// form that is none of the protocol's no command either.
void check_releases(const std::uint8_t *data, std::size_t size) {
    picker picks{data, size, 0};
    static constexpr unsigned CODES[] = {27,    32, 115, 83, 57417, 57418, 57419,
                                         57420, 99, 67,  92, 122,   90,    57441};
    const unsigned choice = picks.pick();
    const std::string code = choice < 200
                                 ? std::to_string(CODES[choice % (sizeof CODES / sizeof CODES[0])])
                                 : std::to_string(choice * picks.pick());
    const std::string release = std::to_string(1 + picks.pick()) + ":3";
    const std::string introducer = picks.pick() % 2 ? "\x1b[" : "\x9b";
    std::string sequence = introducer;
    bool protocol = true;
    switch (picks.pick() % 4) {
    case 0:
        sequence += code + (picks.pick() % 2 ? ":" + number(&picks) : "") + ";" + release +
                    (picks.pick() % 2 ? ";" + number(&picks) : "") + "u";
        break;
    case 1:
        sequence += "27;" + release + ";" + code + "~";
        break;
    case 2:
        sequence += "1;" + release + static_cast<char>('A' + picks.pick() % 4);
        break;
    default:
        sequence += code + ";" + release + "~";
        protocol = false;
        break;
    }
    key_text text;
    text.add(sequence, NOTHING);
    const std::vector<input> inputs =
        decode_whole(text.bytes.data(), text.bytes.size(), input_end::closed);
    if (inputs.size() != 1 || (protocol && inputs[0] != NOTHING) ||
        (!protocol && inputs[0] != OTHER)) {
        fail();
    }
    check_followed(&text, inputs[0], &picks, data, size);
}

// A terminal's reply of any length: a reply or one non-command key, and the
// key after it intact.
void check_replies(const std::uint8_t *data, std::size_t size) {
    picker picks{data, size, 0};
    const unsigned count = picks.pick() % 24;
    input decoded = OTHER;
    std::string text;
    switch (picks.pick() % 13) {
    case 0:
        text = "\x1b[?" + numbers(&picks, count) + "c";
        decoded = ATTRIBUTES_REPLY;
        break;
    case 1:
        text = "\x1b[?" + number(&picks) + "u";
        decoded = reply(terminal_reply::other);
        break;
    case 2:
        text = "\x1b[>" + numbers(&picks, count) + "c";
        decoded = ATTRIBUTES_REPLY;
        break;
    case 3:
        text = "\x1b[" + numbers(&picks, 2) + "R";
        break;
    case 4:
        text = "\x1b[?" + numbers(&picks, count) + "R";
        break;
    case 5:
        text = "\x1b[" + numbers(&picks, count) + (picks.pick() % 2 ? "n" : "t");
        break;
    case 6:
        if (picks.pick() % 2) {
            text = "\x1b[?" + numbers(&picks, 2) + "$y";
            decoded = reply(terminal_reply::other);
        } else {
            text = "\x1b[" + numbers(&picks, 2) + "$y";
        }
        break;
    case 7:
        text = picks.pick() % 2 ? "\x1b[I" : "\x1b[O";
        break;
    case 8:
        text = "\x1b]" + number(&picks) + ";" + string_content(&picks) +
               (picks.pick() % 2 ? "\x07" : "\x1b\\");
        break;
    case 9:
        text = "\x1bP>|" + string_content(&picks) + "\x1b\\";
        break;
    case 10:
        text = "\x1bP1$r" + numbers(&picks, count) + "m\x1b\\";
        break;
    case 11: {
        static constexpr input PASTE_MODES[] = {
            reply(terminal_reply::paste_mode_unknown), reply(terminal_reply::paste_mode_set),
            reply(terminal_reply::paste_mode_reset), reply(terminal_reply::paste_mode_set),
            reply(terminal_reply::paste_mode_reset)};
        const unsigned state = picks.pick() % 5;
        text = "\x1b[?2004;" + std::to_string(state) + "$y";
        decoded = PASTE_MODES[state];
        break;
    }
    default:
        text = "\x1b_G" + string_content(&picks) + "\x1b\\";
        break;
    }
    // A number of the generated ones can be 2004 only by the case above.
    key_text reply_text;
    reply_text.add(text, decoded);
    check_followed(&reply_text, decoded, &picks, data, size);
}

// Any bytes but ESC, BEL and 8-bit controls inside each kind of string, a
// paste holding any bytes but its own end: one non-command key, and the key
// after it intact.
void check_strings(const std::uint8_t *data, std::size_t size) {
    picker picks{data, size, 0};
    static const char *const INTRODUCERS[] = {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX",
                                              "\x9d",  "\x90",  "\x9f",  "\x9e",  "\x98"};
    constexpr unsigned STRING_KINDS = sizeof INTRODUCERS / sizeof INTRODUCERS[0];
    const unsigned kind = picks.pick() % (STRING_KINDS + 1);
    std::string text;
    if (kind < STRING_KINDS) {
        const bool osc = kind == 0 || kind == 5;
        static const char *const TERMINATORS[] = {"\x1b\\", "\x9c", "\x07"};
        text =
            INTRODUCERS[kind] + string_content(&picks) + TERMINATORS[picks.pick() % (osc ? 3 : 2)];
    } else {
        std::string paste;
        for (std::size_t length = picks.pick() * 9; paste.size() < length;) {
            paste += static_cast<char>(picks.pick());
            // An end of the paste inside it, 7-bit or 8-bit, a UTF-8 lead
            // byte or not before it, is spoiled.
            if (paste.size() >= 4 && paste.compare(paste.size() - 4, 4, "201~") == 0) {
                paste.back() = 's';
            }
        }
        text = "\x1b[200~" + paste + "\x1b[201~";
    }
    key_text string_text;
    string_text.add(text, OTHER);
    check_followed(&string_text, OTHER, &picks, data, size);
}

// The device-attributes answer after any bytes at all: that reply, whole,
// never part of a key, unless it is inside a paste.
void check_answer_after_anything(const std::uint8_t *data, std::size_t size) {
    static const std::string ANSWERS[] = {"\x1b[?62;c", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                                          "\x1b[>0;276;0c", "\x1b[6c", "\x1b[?62:1;22c"};
    const std::string &answer = ANSWERS[size % (sizeof ANSWERS / sizeof ANSWERS[0])];
    std::vector<unsigned char> text(data, data + std::min<std::size_t>(size, 80));
    const std::size_t from = text.size();
    text.insert(text.end(), answer.begin(), answer.end());
    decoder_state state{};
    bool found = false;
    bool pasted = false;
    for (std::size_t at = 0; at < text.size() || inside(state);) {
        const decoder_state before = state;
        decode_step decoded =
            checked_decode(&state, text.data() + at, text.size() - at, input_end::open);
        if (decoded.status == decode_status::need_more) {
            decoded = checked_decode(&state, text.data() + at, text.size() - at, input_end::closed);
        }
        const std::size_t end = at + decoded.consumed;
        if (end > from && at < text.size() && decoded.consumed > 0) {
            const bool whole = at == from && end == text.size() &&
                               decoded.status == decode_status::decoded &&
                               as_input(decoded.input) == ATTRIBUTES_REPLY;
            const bool paste =
                before.inside == sequence_kind::paste || state.inside == sequence_kind::paste;
            if (!whole && !paste) {
                fail();
            }
            found |= whole;
            pasted |= paste;
        }
        if (decoded.consumed == 0 && decoded.status != decode_status::decoded) {
            fail();
        }
        at = end;
    }
    if (!found && !pasted) {
        fail();
    }
}

// The inputs that send something.
std::vector<input> sent_of(const std::vector<input> &inputs) {
    std::vector<input> sent;
    std::copy_if(inputs.begin(), inputs.end(), std::back_inserter(sent), sends);
    return sent;
}

// The text arriving up to each mark, where the answer or the clock decides
// what came (or only a read ends: input_end::open), then ending as LAST says.
std::vector<input> decode_marked(const std::vector<unsigned char> &text,
                                 const std::vector<std::size_t> &marks,
                                 const std::vector<input_end> &ends, input_end last) {
    decoder_state state{};
    std::vector<input> inputs;
    std::size_t taken = 0;
    for (std::size_t mark = 0; mark < marks.size(); ++mark) {
        taken = take_open(&state, text.data(), taken, marks[mark], &inputs);
        if (ends[mark] != input_end::open) {
            decide_rest(&state, text.data(), taken, marks[mark], ends[mark], &inputs);
            taken = marks[mark];
        }
    }
    taken = take_open(&state, text.data(), taken, text.size(), &inputs);
    decide_rest(&state, text.data(), taken, text.size(), last, &inputs);
    return inputs;
}

// The text with the unbound key's bytes at AT, decided there as the text
// before it is, and sending what the text sends.
void expect_sent_unchanged(const key_text &text, const std::vector<input> &sent, std::size_t at,
                           input_end decision, const std::string &unbound, bool decided) {
    std::vector<unsigned char> with_unbound = text.bytes;
    with_unbound.insert(with_unbound.begin() + static_cast<std::ptrdiff_t>(at), unbound.begin(),
                        unbound.end());
    if (sent_of(decode_marked(with_unbound, {at, at + unbound.size()},
                              {decision, decided ? decision : input_end::open},
                              input_end::closed)) != sent) {
        fail();
    }
}

// Between any two keys of a stream, decided there by the answer or the
// clock, a key that sends nothing changes nothing that is sent, in any of
// its forms: whole ones as they come, forms that wait decided the same way
// after them, and those that what follows decides too with the next key in
// the same read, unless it completes them.
void check_unbound_between_keys(const std::uint8_t *data, std::size_t size) {
    picker picks{data, size, 0};
    key_text text;
    const std::size_t keys = picks.pick() % 12;
    for (std::size_t key = 0; key < keys; ++key) {
        add_known_key(&text, pick_known_key(&picks));
    }
    const std::size_t boundary = picks.pick() % (text.boundaries.size() + 1);
    const std::size_t at = boundary == 0 ? 0 : text.boundaries[boundary - 1];
    const input_end decision = picks.pick() % 2 ? input_end::answered : input_end::closed;
    const std::vector<input> sent =
        sent_of(decode_marked(text.bytes, {at}, {decision}, input_end::closed));
    for (const key_form &form : KEY_FORMS) {
        if (!sends(form.decoded) && form.decoded.kind != input_kind::reply) {
            expect_sent_unchanged(text, sent, at, decision, form.bytes, false);
        }
    }
    for (const waiting_form &form : WAITING_FORMS) {
        expect_sent_unchanged(text, sent, at, decision, form.bytes, true);
        if (form.cut_by_what_follows &&
            !completes(form, text.bytes.data() + at, text.bytes.size() - at)) {
            expect_sent_unchanged(text, sent, at, decision, form.bytes, false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // An exact-size copy: one byte too far is a heap overflow.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size > 0 ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    // Every prefix up to twice the longest sequence, as the reader sees the
    // input arrive, as the answer leaves it, and as a wait that ran out
    // leaves it; past that the decoder sees nothing new. And the first step
    // from each of those places on, as from the start of a key.
    const std::size_t prefixes = std::min(size, 2 * decoder::LONGEST_SEQUENCE);
    for (std::size_t length = 0; length <= prefixes; ++length) {
        for (const input_end end : ENDS) {
            decoder_state state{};
            checked_decode(&state, bytes.get(), length, end);
            decoder_state from_here{};
            checked_decode(&from_here, bytes.get() + length, size - length, end);
        }
    }
    for (const input_end end : ENDS) {
        decode_whole(bytes.get(), size, end);
    }
    read_inputs(std::vector<unsigned char>(data, data + size), data, size);
    check_known_keys(data, size);
    check_releases(data, size);
    check_replies(data, size);
    check_strings(data, size);
    check_answer_after_anything(data, size);
    check_unbound_between_keys(data, size);
    return 0;
}

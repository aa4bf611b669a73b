// Fuzzes the terminal key decoder with what a terminal, a pipe or an attacker
// could send, and checks what keyremote relies on:
// - it never reads past the bytes it was given (the input is copied to a
//   buffer of exactly that size, so AddressSanitizer sees any overread);
// - every answer consumes no more than was given; a key takes no bytes only to
//   end a string whose bytes went before; bytes are skipped only inside a
//   string, a paste or a long sequence, and what is left then needs more;
//   more is asked for only while more may come, and never with a full buffer;
// - ESC, which quits the game, comes only from ESC bytes that nothing follows,
//   at the end of the input or after the wait ran out, or from the Esc key
//   pressed in a keyboard protocol;
// - a string made of known keys decodes back to exactly those keys, whole or
//   arriving through the key reader in reads of any size;
// - a key release never gives a command or signal key, nor does a reply;
// - a string or a paste of any length gives one non-command key and leaks
//   none of its bytes: the key after it is intact.

#include "platform/key_decoder.hpp"
#include "platform/key_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::decode_key;
using platform::decode_status;
using platform::decoded_key;
using platform::decoder_state;
using platform::virtual_key;

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;

[[noreturn]] void fail() {
    std::abort();
}

bool inside(const decoder_state &state) {
    return state.inside != platform::sequence_kind::none;
}

bool same_state(const decoder_state &left, const decoder_state &right) {
    return left.inside == right.inside && left.marker == right.marker &&
           left.irregular == right.irregular;
}

// Keys that send a datagram or raise a signal.
bool is_command_key(int key) {
    switch (key) {
    case platform::KEY_ESCAPE:
    case platform::KEY_SPACE:
    case platform::KEY_LEFT:
    case platform::KEY_UP:
    case platform::KEY_RIGHT:
    case platform::KEY_DOWN:
    case platform::KEY_S:
    case platform::KEY_INTERRUPT:
    case platform::KEY_QUIT_SIGNAL:
    case platform::KEY_SUSPEND:
        return true;
    default:
        return false;
    }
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

// The Esc key pressed in a keyboard protocol, after any ESC for Alt: CSI 27
// [fields] u, or CSI 27 ; modifiers ; 27 ~, and not released.
bool is_encoded_esc_key(const unsigned char *bytes, std::size_t length) {
    std::size_t at = 0;
    while (at + 1 < length && bytes[at + 1] == ESC) {
        ++at;
    }
    const std::string text(bytes + at, bytes + length);
    if (text.size() < 4 || text[0] != ESC || text[1] != '[') {
        return false;
    }
    const std::string body = text.substr(2, text.size() - 3);
    if (body.find_first_not_of("0123456789;:") != std::string::npos) {
        return false;
    }
    const std::vector<std::string> parameters = split(body, ';');
    if (field_value(field(parameters, 1, 1)) > 2) {
        return false;
    }
    if (text.back() == 'u') {
        return parameters.size() <= 3 && field_value(field(parameters, 0, 0)) == 27;
    }
    return text.back() == '~' && parameters.size() == 3 &&
           field_value(field(parameters, 0, 0)) == 27 && field_value(field(parameters, 2, 0)) == 27;
}

void check_answer(const decoder_state &before, const decoder_state &after,
                  const unsigned char *bytes, std::size_t length, bool final,
                  const decoded_key &answer) {
    if (answer.consumed > length) {
        fail();
    }
    switch (answer.status) {
    case decode_status::need_more:
        // Only while more may come, never with the reader's buffer full, and
        // with nothing taken.
        if ((final && (length > 0 || inside(before))) || length >= platform::LONGEST_SEQUENCE ||
            answer.consumed != 0 || !same_state(before, after)) {
            fail();
        }
        return;
    case decode_status::skipped: {
        if (final || answer.consumed == 0 || !inside(after)) {
            fail();
        }
        // What is left needs more bytes: the reader waits without asking again.
        decoder_state again = after;
        if (decode_key(&again, bytes + answer.consumed, length - answer.consumed, false).status !=
            decode_status::need_more) {
            fail();
        }
        return;
    }
    case decode_status::key:
        break;
    }
    if (inside(after) || (answer.consumed == 0 && !inside(before))) {
        fail();
    }
    // What a string, a paste or a long sequence ends with: never a command.
    if (inside(before) && is_command_key(answer.key)) {
        fail();
    }
    if (answer.key == platform::KEY_ESCAPE) {
        const bool lone =
            final && answer.consumed == length &&
            std::all_of(bytes, bytes + length, [](unsigned char b) { return b == ESC; });
        if (!lone && !is_encoded_esc_key(bytes, answer.consumed)) {
            fail();
        }
    }
}

decoded_key checked_decode(decoder_state *state, const unsigned char *bytes, std::size_t length,
                           bool final) {
    const decoder_state before = *state;
    const decoded_key answer = decode_key(state, bytes, length, final);
    check_answer(before, *state, bytes, length, final, answer);
    return answer;
}

// Decodes every key of an input given whole, as a stream that then ends.
std::vector<virtual_key> decode_whole(const unsigned char *bytes, std::size_t length, bool final) {
    decoder_state state{};
    std::vector<virtual_key> keys;
    std::size_t at = 0;
    bool took_nothing = false;
    while (at < length || (final && inside(state))) {
        const decoded_key answer = checked_decode(&state, bytes + at, length - at, final);
        if (answer.status == decode_status::need_more) {
            break;
        }
        if (took_nothing && answer.consumed == 0) {
            fail(); // two answers in a row that take nothing: stuck
        }
        took_nothing = answer.consumed == 0;
        if (answer.status == decode_status::key) {
            keys.push_back(answer.key);
        }
        at += answer.consumed;
    }
    return keys;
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

long read_memory(void *context, unsigned char *into, std::size_t room) {
    memory_input *input = static_cast<memory_input *>(context);
    std::size_t count = 1;
    if (input->size_count > 0) {
        count += input->sizes[input->reads % input->size_count] % platform::LONGEST_SEQUENCE;
    }
    ++input->reads;
    count = std::min({count, room, input->length - input->at});
    std::copy(input->bytes + input->at, input->bytes + input->at + count, into);
    input->at += count;
    return static_cast<long>(count);
}

// Bytes still to come always come in time; after the last, the wait runs out.
bool wait_memory(void *context, int) {
    const memory_input *input = static_cast<const memory_input *>(context);
    return input->at < input->length;
}

std::vector<int> read_keys(const std::vector<unsigned char> &text, const std::uint8_t *sizes,
                           std::size_t size_count) {
    memory_input input{text.data(), text.size(), 0, sizes, size_count, 0};
    const platform::byte_source source{read_memory, wait_memory, &input};
    platform::key_reader reader{};
    std::vector<int> keys;
    for (;;) {
        const int key = platform::read_key(&reader, &source);
        keys.push_back(key);
        if (key == platform::INPUT_ENDED) {
            return keys;
        }
        if (keys.size() > text.size() + 1) {
            fail(); // more keys than bytes: the reader is stuck
        }
    }
}

// A text decodes to the keys, whole and through the reader.
void expect_keys(const std::vector<unsigned char> &text, std::vector<int> keys,
                 const std::uint8_t *sizes, std::size_t size_count) {
    const std::vector<virtual_key> whole = decode_whole(text.data(), text.size(), true);
    if (!std::equal(whole.begin(), whole.end(), keys.begin(), keys.end())) {
        fail();
    }
    keys.push_back(platform::INPUT_ENDED);
    if (read_keys(text, sizes, size_count) != keys) {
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

void append(std::vector<unsigned char> *text, const std::string &more) {
    text->insert(text->end(), more.begin(), more.end());
}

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

// Printable bytes and blanks, never ESC or BEL, as long as the input says.
std::string string_content(picker *input) {
    const std::size_t length = input->pick() * 9;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned byte = input->pick();
        text += static_cast<char>(byte == ESC || byte == BEL ? 's' : byte);
    }
    return text;
}

struct known_key {
    const char *bytes;
    std::size_t length;
    virtual_key key;
};

#define KEY(text, key)                                                                             \
    { text, sizeof text - 1, key }

// Keys as terminals send them. ESC alone is left out: followed by another key
// it is Alt, so it is tested only at the end.
const known_key KNOWN_KEYS[] = {
    KEY("s", platform::KEY_S),
    KEY("S", platform::KEY_S),
    KEY("\x13", platform::KEY_S),
    KEY(" ", platform::KEY_SPACE),
    KEY("\x1b[A", platform::KEY_UP),
    KEY("\x1b[B", platform::KEY_DOWN),
    KEY("\x1b[C", platform::KEY_RIGHT),
    KEY("\x1b[D", platform::KEY_LEFT),
    KEY("\x1bOA", platform::KEY_UP),
    KEY("\x1bOD", platform::KEY_LEFT),
    KEY("\x1b[1;5A", platform::KEY_UP),
    KEY("\x1b[1;2D", platform::KEY_LEFT),
    KEY("\x1b[a", platform::KEY_UP),
    KEY("\x1bs", platform::KEY_S),
    KEY("\x1b\x1b[A", platform::KEY_UP),
    KEY("\x1b[15~", platform::KEY_OTHER),
    KEY("\x1b[H", platform::KEY_OTHER),
    KEY("\x1bOS", platform::KEY_OTHER),
    KEY("\x1bO2S", platform::KEY_OTHER),
    KEY("\x1b[M !!", platform::KEY_OTHER),
    KEY("\x1b[<0;10;5M", platform::KEY_OTHER),
    KEY("\x1b[[A", platform::KEY_OTHER),
    KEY("\x1b[2$", platform::KEY_OTHER),
    KEY("\r", platform::KEY_RETURN),
    KEY("\t", platform::KEY_TAB),
    KEY("a", platform::KEY_A),
    KEY("7", static_cast<virtual_key>(0x37)),
    KEY("\xc3\xa9", platform::KEY_OTHER),
    KEY("\x1b[I", platform::KEY_OTHER),
    KEY("\x1b[27u", platform::KEY_ESCAPE),
    KEY("\x1b[27;5;27~", platform::KEY_ESCAPE),
    KEY("\x1b[32u", platform::KEY_SPACE),
    KEY("\x1b[115u", platform::KEY_S),
    KEY("\x1b[115:83;2u", platform::KEY_S),
    KEY("\x1b[27;5;115~", platform::KEY_S),
    KEY("\x1b[57419u", platform::KEY_UP),
    KEY("\x1b[57417;1:2u", platform::KEY_LEFT),
    KEY("\x1b[99;5u", platform::KEY_INTERRUPT),
    KEY("\x1b[27;5;92~", platform::KEY_QUIT_SIGNAL),
    KEY("\x1b[122;5u", platform::KEY_SUSPEND),
    KEY("\x1b[1;1:3A", platform::KEY_OTHER),
    KEY("\x1b[115;1:3u", platform::KEY_OTHER),
    KEY("\x1b[?1;2c", platform::KEY_DEVICE_ATTRIBUTES_REPLY),
    KEY("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", platform::KEY_DEVICE_ATTRIBUTES_REPLY),
    KEY("\x1b[?0u", platform::KEY_KEYBOARD_MODE_REPLY),
    KEY("\x1b[?2004;2$y", platform::KEY_OTHER),
    KEY("\x1b]11;rgb:0000/0000/0000\x07", platform::KEY_OTHER),
    KEY("\x1bP>|tmux 3.3a\x1b\\", platform::KEY_OTHER),
    KEY("\x1b[200~s \x1b[A\x1b[201~", platform::KEY_OTHER),
};

#undef KEY

constexpr std::size_t KNOWN_COUNT = sizeof KNOWN_KEYS / sizeof KNOWN_KEYS[0];

const known_key &pick_known_key(picker *input) {
    return KNOWN_KEYS[input->pick() % KNOWN_COUNT];
}

// Each input byte picks a known key; the last byte also says whether a lone
// ESC ends the string.
void check_known_keys(const std::uint8_t *data, std::size_t size) {
    std::vector<unsigned char> text;
    std::vector<int> expected;
    for (std::size_t at = 0; at < size && at < 64; ++at) {
        const known_key &key = KNOWN_KEYS[data[at] % KNOWN_COUNT];
        text.insert(text.end(), key.bytes, key.bytes + key.length);
        expected.push_back(key.key);
    }
    if (size > 0 && (data[size - 1] & 0x80) != 0) {
        text.push_back(ESC);
        expected.push_back(platform::KEY_ESCAPE);
    }
    expect_keys(text, expected, data, size);
}

// A key release in each form, with any code and modifiers: never a command.
void check_releases(const std::uint8_t *data, std::size_t size) {
    picker input{data, size, 0};
    static constexpr unsigned CODES[] = {27,    32, 115, 83, 57417, 57418, 57419,
                                         57420, 99, 67,  92, 122,   90};
    const unsigned choice = input.pick();
    const std::string code = choice < 200
                                 ? std::to_string(CODES[choice % (sizeof CODES / sizeof CODES[0])])
                                 : std::to_string(choice * input.pick());
    const std::string release = std::to_string(1 + input.pick()) + ":3";
    std::string sequence = "\x1b[";
    switch (input.pick() % 4) {
    case 0:
        sequence += code + (input.pick() % 2 ? ":" + number(&input) : "") + ";" + release +
                    (input.pick() % 2 ? ";" + number(&input) : "") + "u";
        break;
    case 1:
        sequence += "27;" + release + ";" + code + "~";
        break;
    case 2:
        sequence += "1;" + release + static_cast<char>('A' + input.pick() % 4);
        break;
    default:
        sequence += code + ";" + release + "~";
        break;
    }
    std::vector<unsigned char> text;
    append(&text, sequence);
    const std::vector<virtual_key> keys = decode_whole(text.data(), text.size(), true);
    if (keys.size() != 1 || is_command_key(keys[0])) {
        fail();
    }
    const known_key &after = pick_known_key(&input);
    text.insert(text.end(), after.bytes, after.bytes + after.length);
    expect_keys(text, {keys[0], after.key}, data, size);
}

// A terminal's reply of any length: one key, never a command, and the key
// after it intact.
void check_replies(const std::uint8_t *data, std::size_t size) {
    picker input{data, size, 0};
    const unsigned count = input.pick() % 24;
    int key = platform::KEY_OTHER;
    std::string reply;
    switch (input.pick() % 12) {
    case 0:
        reply = "\x1b[?" + numbers(&input, count) + "c";
        key = platform::KEY_DEVICE_ATTRIBUTES_REPLY;
        break;
    case 1:
        reply = "\x1b[?" + number(&input) + "u";
        key = platform::KEY_KEYBOARD_MODE_REPLY;
        break;
    case 2:
        reply = "\x1b[>" + numbers(&input, count) + "c";
        break;
    case 3:
        reply = "\x1b[" + numbers(&input, 2) + "R";
        break;
    case 4:
        reply = "\x1b[?" + numbers(&input, count) + "R";
        break;
    case 5:
        reply = "\x1b[" + numbers(&input, count) + (input.pick() % 2 ? "n" : "t");
        break;
    case 6:
        reply = (input.pick() % 2 ? "\x1b[?" : "\x1b[") + numbers(&input, 2) + "$y";
        break;
    case 7:
        reply = input.pick() % 2 ? "\x1b[I" : "\x1b[O";
        break;
    case 8:
        reply = "\x1b]" + number(&input) + ";" + string_content(&input) +
                (input.pick() % 2 ? "\x07" : "\x1b\\");
        break;
    case 9:
        reply = "\x1bP>|" + string_content(&input) + "\x1b\\";
        break;
    case 10:
        reply = "\x1bP1$r" + numbers(&input, count) + "m\x1b\\";
        break;
    default:
        reply = "\x1b_G" + string_content(&input) + "\x1b\\";
        break;
    }
    if (is_command_key(key)) {
        fail();
    }
    std::vector<unsigned char> text;
    append(&text, reply);
    const known_key &after = pick_known_key(&input);
    text.insert(text.end(), after.bytes, after.bytes + after.length);
    expect_keys(text, {key, after.key}, data, size);
}

// Any bytes but ESC and BEL inside each kind of string, a paste holding any
// bytes but its own end: one non-command key, and the key after it intact.
void check_strings(const std::uint8_t *data, std::size_t size) {
    picker input{data, size, 0};
    static const char *const INTRODUCERS[] = {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX"};
    const unsigned kind = input.pick() % 6;
    std::string text;
    if (kind < 5) {
        text = INTRODUCERS[kind] + string_content(&input);
        text += kind == 0 && input.pick() % 2 ? "\x07" : "\x1b\\";
    } else {
        std::string paste;
        for (std::size_t length = input.pick() * 9; paste.size() < length;) {
            paste += static_cast<char>(input.pick());
            if (paste.size() >= 6 && paste.compare(paste.size() - 6, 6, "\x1b[201~") == 0) {
                paste.back() = 's';
            }
        }
        text = "\x1b[200~" + paste + "\x1b[201~";
    }
    std::vector<unsigned char> bytes;
    append(&bytes, text);
    const known_key &after = pick_known_key(&input);
    bytes.insert(bytes.end(), after.bytes, after.bytes + after.length);
    expect_keys(bytes, {platform::KEY_OTHER, after.key}, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // An exact-size copy: one byte too far is a heap overflow.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size > 0 ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    // Every prefix up to twice the longest sequence, as the reader sees the
    // input arrive, and as a wait that ran out leaves it; past that the
    // decoder sees nothing new.
    const std::size_t prefixes = std::min(size, 2 * platform::LONGEST_SEQUENCE);
    for (std::size_t length = 0; length <= prefixes; ++length) {
        for (const bool final : {false, true}) {
            decoder_state state{};
            checked_decode(&state, bytes.get(), length, final);
        }
    }
    decode_whole(bytes.get(), size, true);
    decode_whole(bytes.get(), size, false);
    read_keys(std::vector<unsigned char>(data, data + size), data, size);
    check_known_keys(data, size);
    check_releases(data, size);
    check_replies(data, size);
    check_strings(data, size);
    return 0;
}

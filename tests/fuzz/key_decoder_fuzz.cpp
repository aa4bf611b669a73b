// Fuzzes the terminal key decoder with what a terminal, a pipe or an attacker
// could send, and checks what keyremote relies on:
// - it never reads past the bytes it was given (the input is copied to a
//   buffer of exactly that size, so AddressSanitizer sees any overread);
// - every answer consumes at least one byte, no more than were given, or asks
//   for more, and asks only while more may come;
// - ESC, which quits the game, comes only from ESC bytes that nothing follows,
//   at the end of the input or after the wait ran out;
// - a string made of known keys decodes back to exactly those keys.

#include "platform/key_decoder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using platform::decode_key;
using platform::decode_status;
using platform::decoded_key;

[[noreturn]] void fail() {
    std::abort();
}

void check_answer(const unsigned char *bytes, std::size_t length, bool final,
                  const decoded_key &answer) {
    if (answer.status == decode_status::need_more) {
        // More is asked for only while more may come, and never past the
        // longest sequence.
        if ((final && length > 0) || length >= platform::LONGEST_SEQUENCE) {
            fail();
        }
        return;
    }
    if (answer.consumed < 1 || answer.consumed > length) {
        fail();
    }
    if (answer.key == platform::KEY_ESCAPE) {
        if (!final || answer.consumed != length) {
            fail();
        }
        for (std::size_t at = 0; at < answer.consumed; ++at) {
            if (bytes[at] != 0x1B) {
                fail();
            }
        }
    }
}

// Decodes every key of the input, as the reader does when the input ends.
void decode_all(const unsigned char *bytes, std::size_t length, bool final) {
    std::size_t at = 0;
    while (at < length) {
        const decoded_key answer = decode_key(bytes + at, length - at, final);
        check_answer(bytes + at, length - at, final, answer);
        if (answer.status == decode_status::need_more) {
            return;
        }
        at += answer.consumed;
    }
}

struct known_key {
    const char *bytes;
    std::size_t length;
    platform::virtual_key key;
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
    KEY("7", static_cast<platform::virtual_key>(0x37)),
    KEY("\xc3\xa9", platform::KEY_OTHER),
    KEY("\x1b[I", platform::KEY_OTHER),
};

#undef KEY

constexpr std::size_t KNOWN_COUNT = sizeof KNOWN_KEYS / sizeof KNOWN_KEYS[0];

// Each input byte picks a known key; the last byte also says whether a lone
// ESC ends the string.
void check_known_keys(const std::uint8_t *data, std::size_t size) {
    std::vector<unsigned char> text;
    std::vector<platform::virtual_key> expected;
    for (std::size_t at = 0; at < size && at < 64; ++at) {
        const known_key &key = KNOWN_KEYS[data[at] % KNOWN_COUNT];
        text.insert(text.end(), key.bytes, key.bytes + key.length);
        expected.push_back(key.key);
    }
    if (size > 0 && (data[size - 1] & 0x80) != 0) {
        text.push_back(0x1B);
        expected.push_back(platform::KEY_ESCAPE);
    }
    std::size_t at = 0;
    for (const platform::virtual_key key : expected) {
        const decoded_key answer = decode_key(text.data() + at, text.size() - at, true);
        if (answer.status != decode_status::key || answer.key != key) {
            fail();
        }
        at += answer.consumed;
    }
    if (at != text.size()) {
        fail();
    }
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
        const decoded_key waiting = decode_key(bytes.get(), length, false);
        check_answer(bytes.get(), length, false, waiting);
        const decoded_key ended = decode_key(bytes.get(), length, true);
        check_answer(bytes.get(), length, true, ended);
    }
    decode_all(bytes.get(), size, true);
    decode_all(bytes.get(), size, false);
    check_known_keys(data, size);
    return 0;
}

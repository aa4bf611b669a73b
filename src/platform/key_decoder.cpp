#include "platform/key_decoder.hpp"

namespace platform {

static constexpr unsigned char ESC = 0x1B;

static decoded_key key_of(virtual_key key, std::size_t consumed) {
    return decoded_key{decode_status::key, consumed, key};
}

static constexpr decoded_key NEED_MORE{decode_status::need_more, 0, 0};

// What an unfinished prefix is worth: more bytes, or, when none will come, one
// non-command key that swallows it. Never ESC.
static decoded_key unfinished(std::size_t length, bool final) {
    return final ? key_of(KEY_OTHER, length) : NEED_MORE;
}

static bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Cursor keys by the final byte: upper case from most terminals, lower case
// from rxvt with Shift (CSI) or Ctrl (SS3). Modifiers never change the key.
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
        return key_of(KEY_OTHER, taken);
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

// The end of a CSI or SS3 sequence whose final byte is due at AT: a cursor
// key or another key, or more bytes when it has not come yet.
static decoded_key final_byte_at(const unsigned char *bytes, std::size_t at, std::size_t length,
                                 bool final) {
    if (at == length) {
        return unfinished(length, final);
    }
    if (in_range(bytes[at], 0x40, 0x7E)) {
        return key_of(cursor_key(bytes[at]), at + 1);
    }
    // A byte that cannot be part of the sequence ends it before that byte.
    return key_of(KEY_OTHER, at);
}

// ESC [ ... : parameters, intermediates, one final byte.
static decoded_key decode_csi(const unsigned char *bytes, std::size_t length, bool final) {
    if (length < 3) {
        return unfinished(length, final);
    }
    if (bytes[2] == '[') { // Linux console F1-F5: ESC [ [ letter
        return length < 4 ? unfinished(length, final) : key_of(KEY_OTHER, 4);
    }
    if (bytes[2] == 'M') { // old-style mouse report: three raw bytes follow
        return length < 6 ? unfinished(length, final) : key_of(KEY_OTHER, 6);
    }
    std::size_t at = 2;
    while (at < length && in_range(bytes[at], 0x30, 0x3F)) {
        ++at;
    }
    while (at < length && in_range(bytes[at], 0x20, 0x2F)) {
        if (bytes[at] == '$') { // rxvt's Shift+Insert and kin end here
            return key_of(KEY_OTHER, at + 1);
        }
        ++at;
    }
    return final_byte_at(bytes, at, length, final);
}

// ESC O digits final: application-mode cursor keys and F1-F4.
static decoded_key decode_ss3(const unsigned char *bytes, std::size_t length, bool final) {
    std::size_t at = 2;
    while (at < length && in_range(bytes[at], '0', '9')) {
        ++at;
    }
    return final_byte_at(bytes, at, length, final);
}

static decoded_key decode_sequence(const unsigned char *bytes, std::size_t length, bool final);

// ESC before a key is Alt; the key stays what it is.
static decoded_key decode_alt(const unsigned char *bytes, std::size_t length, bool final) {
    const decoded_key inner = bytes[1] == ESC ? decode_sequence(bytes + 1, length - 1, final)
                                              : decode_character(bytes + 1, length - 1, final);
    if (inner.status == decode_status::need_more) {
        return inner;
    }
    return key_of(inner.key, inner.consumed + 1);
}

static decoded_key decode_sequence(const unsigned char *bytes, std::size_t length, bool final) {
    if (length == 0) {
        return NEED_MORE;
    }
    if (bytes[0] != ESC) {
        return decode_character(bytes, length, final);
    }
    if (length == 1) {
        // Only here, with nothing after it, is ESC the ESC key.
        return final ? key_of(KEY_ESCAPE, 1) : NEED_MORE;
    }
    if (bytes[1] == '[') {
        return decode_csi(bytes, length, final);
    }
    if (bytes[1] == 'O') {
        return decode_ss3(bytes, length, final);
    }
    return decode_alt(bytes, length, final);
}

decoded_key decode_key(const unsigned char *bytes, std::size_t length, bool final) {
    const decoded_key decoded = decode_sequence(bytes, length, final);
    if (decoded.status == decode_status::need_more && length >= LONGEST_SEQUENCE) {
        return key_of(KEY_OTHER, length);
    }
    return decoded;
}

} // namespace platform

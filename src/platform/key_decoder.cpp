// The decoder's byte-level pieces: the answer to the device-attributes
// question, recognised a byte at a time, and the keys of one-byte characters.
// The framing is in key_framing, the parse in control_sequence, the meanings
// in sequence_meanings.
#include "platform/decoder_inputs.hpp"
#include "platform/utf8_walker.hpp"

namespace platform {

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
virtual_key byte_key(unsigned char byte) {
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

} // namespace platform

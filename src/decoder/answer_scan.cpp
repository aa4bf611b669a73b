// The answer to the device-attributes question, recognised a byte at a time:
// the one recogniser of the terminal's fence, wherever it is looked for.
#include "decoder/decoder_inputs.hpp"
#include "decoder/utf8_walker.hpp"

namespace decoder {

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
    const bool continues = in_range(byte, 0x80, 0xBF);
    if (scan->continuation > 0 && !continues) {
        // A character cut short: a 0x9B among its last bytes was no part of it.
        scan->continuation = 0;
    } else if (scan->continuation > 0 && scan->step == INTRODUCED) {
        // The character goes on: the 0x9B before this byte was its own.
        scan->step = OUTSIDE;
    }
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
    } else if (byte == C1_CSI && scan->continuation != 1) {
        // Outside a character, or inside one that may yet be cut short right
        // after it: which, the next byte tells.
        scan->step = INTRODUCED;
        scan->continuation = scan->continuation > 0 ? scan->continuation - 1 : 0;
    } else if (continues) {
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

} // namespace decoder

/*
 * One pass over the bytes after the introducer fills a cleared record, and the position where it
 * stops becomes the length. A misplaced marker or parameter byte only sets a flag, so the scan
 * still runs to the final byte. Without a final byte, final_byte stays 0, and a length short of
 * the input means a byte that cannot belong stopped it.
 */
#include "decoder/control_sequence.hpp"

#include <algorithm>

namespace decoder {

// Past every key code and modifier: larger numbers stay here.
static constexpr unsigned long FIELD_LIMIT = 0x110000;

// Null for a number the record has no place for, whose digits are then dropped: 97:65:99 keeps 97
// and 99.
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
    // ESC [ 2 $ ends at the '$', but in ESC [ ? 2004 ; 1 $ y the marker leaves it an intermediate.
    return sequence.marker == 0 && sequence.fields == 1 && sequence.intermediate == 0 &&
           !sequence.irregular;
}

void parse_control_sequence(const unsigned char *bytes, std::size_t length, std::size_t start,
                            bool ss3, control_sequence *sequence) {
    *sequence = control_sequence{};
    sequence->ss3 = ss3;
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
        // A leading ';' opens the first parameter too, so ;5 counts two, the first 0.
        if (sequence->parameters == 0) {
            sequence->parameters = 1;
            sequence->fields = 1;
        }
        // Digits are capped one at a time, so a long run never overflows.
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

} // namespace decoder

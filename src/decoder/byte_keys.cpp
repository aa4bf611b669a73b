// The keys of one-byte characters: what the byte form and the protocols that
// name a character both mean.
#include "decoder/decoder_inputs.hpp"

namespace decoder {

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

} // namespace decoder

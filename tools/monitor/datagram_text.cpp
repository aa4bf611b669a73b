/*
 * Turns a datagram's bytes into one readable line in a buffer the caller owns. describe_datagram
 * first tries to read a mode and a command out of the payload, and otherwise falls back to a byte
 * count and a quoted extract. Both paths build the line piece by piece through append, which
 * advances one shared text_buffer and keeps it terminated after each piece.
 */
#include "monitor/datagram_text.hpp"

#include "link/control_datagram.hpp"

#include <cstdio>
#include <cstring>

namespace monitor {

// A fixed buffer filled from the front; what does not fit is cut off.
struct text_buffer {
    char *text;
    std::size_t size;
    // Characters written so far without the terminator, at most size - 1.
    std::size_t used;
};

static void append(text_buffer *out, const char *text) {
    const std::size_t length = std::strlen(text);
    // One byte is held back for the terminator, so size must be at least 1: with 0 the unsigned
    // subtraction would wrap round to a huge room.
    const std::size_t room = out->size - 1 - out->used;
    const std::size_t taken = length < room ? length : room;
    std::memcpy(out->text + out->used, text, taken);
    out->used += taken;
    out->text[out->used] = '\0';
}

// The bytes in quotes: printable ASCII as it is, the quote and the backslash
// escaped, everything else (control bytes, ESC, DEL, bytes above 0x7E) as \xHH.
static void append_quoted(text_buffer *out, const unsigned char *bytes, std::size_t length) {
    append(out, "\"");
    for (std::size_t at = 0; at < length; ++at) {
        // Fits the longest form, such as \x1b: four characters and the terminator.
        char shown[5];
        const unsigned char byte = bytes[at];
        if (byte == '"' || byte == '\\') {
            std::snprintf(shown, sizeof shown, "\\%c", byte);
        } else if (byte >= 0x20 && byte <= 0x7E) {
            std::snprintf(shown, sizeof shown, "%c", byte);
        } else {
            std::snprintf(shown, sizeof shown, "\\x%02x", byte);
        }
        append(out, shown);
    }
    append(out, "\"");
}

// Compares the first two bytes without knowing the length, so the caller checks that first.
static const char *mode_of(const unsigned char *bytes) {
    for (const control_link::mode_name &mode : control_link::MODE_NAMES) {
        if (std::memcmp(bytes, mode.mode_tag, 2) == 0) {
            return mode.keyword;
        }
    }
    return nullptr;
}

static constexpr std::size_t CONTROL_DATAGRAM_LENGTH = 3;

void describe_datagram(const unsigned char *bytes, std::size_t length, char *text,
                       std::size_t size) {
    text_buffer out{text, size, 0};
    text[0] = '\0';
    const char *mode = length == CONTROL_DATAGRAM_LENGTH ? mode_of(bytes) : nullptr;
    const char *command =
        mode != nullptr ? control_link::command_word(static_cast<char>(bytes[2])) : nullptr;
    // Null for a wrong length, an unmatched tag or a third byte without a command word, so a known
    // mode alone is not enough.
    if (command != nullptr) {
        append(&out, mode);
        append(&out, " ");
        append(&out, command);
        append(&out, " ");
        append_quoted(&out, bytes, length);
        return;
    }
    char count[48];
    std::snprintf(count, sizeof count, "not a control datagram, %zu byte%s: ", length,
                  length == 1 ? "" : "s");
    append(&out, count);
    // A payload of 100 bytes is counted as 100, but only its first 64 are quoted and the note
    // below follows.
    append_quoted(&out, bytes, length < SHOWN_BYTES ? length : SHOWN_BYTES);
    if (length > SHOWN_BYTES) {
        char shortened[48];
        std::snprintf(shortened, sizeof shortened, "... (the first %zu shown)", SHOWN_BYTES);
        append(&out, shortened);
    }
}

} // namespace monitor

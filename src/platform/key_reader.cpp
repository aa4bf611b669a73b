#include "platform/key_reader.hpp"

#include <cstring>

namespace platform {

static void take_bytes(key_reader *reader, std::size_t count) {
    reader->length -= count;
    std::memmove(reader->pending, reader->pending + count, reader->length);
}

static bool inside_sequence(const key_reader *reader) {
    return reader->decoding.inside != sequence_kind::none;
}

int read_key(key_reader *reader, const byte_source *source) {
    bool out_of_time = false;
    for (;;) {
        if (reader->length == 0 && reader->ended && !inside_sequence(reader)) {
            return INPUT_ENDED;
        }
        const decoded_key decoded = decode_key(&reader->decoding, reader->pending, reader->length,
                                               reader->ended || out_of_time);
        take_bytes(reader, decoded.consumed);
        if (decoded.status == decode_status::key) {
            return decoded.key;
        }
        // Inside a string or a paste each further byte is waited for as in
        // any sequence, so one whose end never comes still ends.
        if ((reader->length > 0 || inside_sequence(reader)) &&
            !source->wait_bytes(source->context, ESCAPE_WAIT_MS)) {
            out_of_time = true;
            continue;
        }
        const long count = source->read_bytes(source->context, reader->pending + reader->length,
                                              sizeof reader->pending - reader->length);
        if (count <= 0) {
            reader->ended = true;
        } else {
            reader->length += static_cast<std::size_t>(count);
        }
    }
}

// The decoder state is kept on purpose. read_key returns a string's or a
// paste's key only at its end, so the flush after that key never falls inside
// one; were it to, forgetting the state would read the rest of a paste still
// on its way as keys (its s and blanks as commands), while keeping it skips
// that rest, and the wait still ends it if its end was among the discarded.
void discard_pending_bytes(key_reader *reader) {
    reader->length = 0;
}

} // namespace platform

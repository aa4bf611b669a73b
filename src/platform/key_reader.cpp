#include "platform/key_reader.hpp"

#include <cstring>

namespace platform {

static void take_bytes(key_reader *reader, std::size_t count) {
    reader->length -= count;
    std::memmove(reader->pending, reader->pending + count, reader->length);
}

int read_key(key_reader *reader, const byte_source *source) {
    bool out_of_time = false;
    for (;;) {
        if (reader->length == 0 && reader->ended) {
            return INPUT_ENDED;
        }
        const decoded_key decoded =
            decode_key(reader->pending, reader->length, reader->ended || out_of_time);
        if (decoded.status == decode_status::key) {
            take_bytes(reader, decoded.consumed);
            return decoded.key;
        }
        if (reader->length > 0 && !source->wait_bytes(source->context, ESCAPE_WAIT_MS)) {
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

void discard_pending_bytes(key_reader *reader) {
    reader->length = 0;
}

} // namespace platform

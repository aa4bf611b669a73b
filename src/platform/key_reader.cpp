#include "platform/key_reader.hpp"

#include <cstring>

namespace platform {

static constexpr unsigned char ESC = 0x1B;

static void take_bytes(key_reader *reader, std::size_t count) {
    reader->length -= count;
    std::memmove(reader->pending, reader->pending + count, reader->length);
    reader->answer_from = reader->answer_from > count ? reader->answer_from - count : 0;
    reader->decided_to -= reader->answer_length > 0 ? count : 0;
}

static bool inside_sequence(const key_reader *reader) {
    return reader->decoding.inside != sequence_kind::none;
}

// ---- the terminal's answer among the bytes ----

bool scan_answer(answer_scan *scan, unsigned char byte) {
    static constexpr unsigned char OPENING[] = {ESC, '[', '?'};
    if (byte == ESC) {
        scan->matched = 1; // a new one starts, whatever came before
        return false;
    }
    if (scan->matched > 0 && scan->matched < sizeof OPENING) {
        scan->matched = byte == OPENING[scan->matched] ? scan->matched + 1 : 0;
        return false;
    }
    if (scan->matched == sizeof OPENING && ((byte >= '0' && byte <= '9') || byte == ';')) {
        return false;
    }
    const bool ends = scan->matched == sizeof OPENING && byte == 'c';
    scan->matched = 0;
    return ends;
}

// Where the answer may start in the bytes from FROM: its first byte, and its
// length once it is whole (0 while it may still be arriving). LENGTH when
// nothing there can be it.
struct answer_place {
    std::size_t at;
    std::size_t length;
};

static answer_place find_answer(const unsigned char *bytes, std::size_t from, std::size_t length) {
    answer_scan scan{};
    std::size_t start = length;
    for (std::size_t at = from; at < length; ++at) {
        start = bytes[at] == ESC ? at : start;
        if (scan_answer(&scan, bytes[at])) {
            return {start, at + 1 - start};
        }
    }
    return {scan.matched > 0 ? start : length, 0};
}

// Looks for the answer among the bytes read since the question was asked.
// Once it is whole it is noted: everything before it is then decided.
static std::size_t look_for_answer(key_reader *reader, const byte_source *source) {
    if (!reader->asked) {
        return reader->length;
    }
    const answer_place answer = find_answer(reader->pending, reader->answer_from, reader->length);
    if (answer.length == 0) {
        return answer.at;
    }
    reader->asked = false;
    reader->decided_to = answer.at;
    reader->answer_length = answer.length;
    if (source->took_answer != nullptr) {
        source->took_answer(source->context);
    }
    return answer.at;
}

bool ask_terminal(key_reader *reader, const byte_source *source) {
    if (source->ask_answer == nullptr || !source->ask_answer(source->context)) {
        return false;
    }
    reader->asked = true;
    reader->answer_from = reader->length;
    return true;
}

static constexpr terminal_input ANSWER{input_kind::reply, 0, terminal_reply::device_attributes,
                                       signal_key::interrupt};

// ---- reading ----

// Waits for the bytes that decide what is unfinished: false when none came in
// time and the clock decides. Where the terminal answers, its answer comes
// after the rest of any key it was sending, however slow the link.
static bool wait_for_more(key_reader *reader, const byte_source *source) {
    if (source->wait_bytes(source->context, 0)) {
        return true;
    }
    if (reader->asked || ask_terminal(reader, source)) {
        return source->wait_bytes(source->context, ANSWER_WAIT_MS);
    }
    return source->wait_bytes(source->context, ESCAPE_WAIT_MS);
}

static void read_more(key_reader *reader, const byte_source *source) {
    const long count = source->read_bytes(source->context, reader->pending + reader->length,
                                          sizeof reader->pending - reader->length);
    if (count <= 0) {
        reader->ended = true;
    } else {
        reader->length += static_cast<std::size_t>(count);
    }
}

bool read_input(key_reader *reader, const byte_source *source, terminal_input *input) {
    bool out_of_time = false;
    for (;;) {
        if (reader->length == 0 && reader->ended && !inside_sequence(reader)) {
            return false;
        }
        const std::size_t usable =
            reader->answer_length > 0 ? reader->decided_to : look_for_answer(reader, source);
        const bool full = reader->length == sizeof reader->pending;
        input_end end = input_end::open;
        if (reader->answer_length > 0) {
            end = input_end::answered;
        } else if (reader->ended || out_of_time || full) {
            end = input_end::closed;
        }
        const decoded_key decoded = decode_key(&reader->decoding, reader->pending, usable, end);
        take_bytes(reader, decoded.consumed);
        if (decoded.status == decode_status::decoded) {
            *input = decoded.input;
            if (input->kind == input_kind::reply &&
                input->reply == terminal_reply::device_attributes &&
                source->took_answer != nullptr) {
                source->took_answer(source->context); // a late answer, or one asked by the caller
            }
            return true;
        }
        if (reader->answer_length > 0) {
            if (reader->decided_to > 0) {
                continue; // the answer decides what is before it, a key at a time
            }
            // Everything before the answer has been decided; the answer itself
            // is a reply, even inside a paste.
            const std::size_t answer = reader->answer_length;
            reader->answer_length = 0;
            take_bytes(reader, answer);
            *input = ANSWER;
            return true;
        }
        // Inside a string or a paste each further byte is waited for as in
        // any sequence, so one whose end never comes still ends.
        if ((usable > 0 || inside_sequence(reader)) && !wait_for_more(reader, source)) {
            out_of_time = true;
            continue;
        }
        read_more(reader, source);
    }
}

void discard_pending_bytes(key_reader *reader) {
    const decoder_state kept = reader->decoding;
    *reader = key_reader{};
    // What the decoder is inside of is kept: were a flush to fall inside a
    // paste still on its way, forgetting it would read the rest as keys.
    reader->decoding = kept;
}

} // namespace platform

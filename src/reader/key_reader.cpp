#include "reader/key_reader.hpp"

#include "decoder/decode_loop.hpp"
#include "reader/timed_wait.hpp"

#include <cstring>

namespace reader {

static constexpr decoder::terminal_input ANSWER{decoder::input_kind::reply, 0,
                                                decoder::terminal_reply::device_attributes,
                                                decoder::signal_key::interrupt};

static std::size_t pending_length(const key_reader *reader) {
    return static_cast<std::size_t>(reader->read_to - reader->decoded_to);
}

static void take_bytes(key_reader *reader, std::size_t count) {
    reader->decoded_to += count;
    std::memmove(reader->pending, reader->pending + count, pending_length(reader));
}

static bool inside_sequence(const key_reader *reader) {
    return reader->decoding.inside != decoder::sequence_kind::none;
}

static unsigned long long clock_now(const key_reader *reader, const byte_source *source) {
    return source->now_ms != nullptr ? source->now_ms(source->context) : reader->waited_ms;
}

// ---- the questions ----

bool ask_terminal(key_reader *reader, const byte_source *source) {
    terminal_exchange *exchange = source->exchange;
    if (source->ask_device_attributes == nullptr || exchange == nullptr) {
        return false;
    }
    // Owed from before the question goes out: a way out that begins while it
    // is being written still reads the answer.
    note_question(exchange, clock_now(reader, source));
    if (!source->ask_device_attributes(source->context)) {
        note_question_unwritten(exchange);
        return false;
    }
    // The source gives the question back once it has left: on a slow line
    // the output ahead of it takes seconds, and the answer cannot start
    // before.
    const unsigned long long left_at = clock_now(reader, source);
    note_question_left(exchange, left_at);
    answer_fence &fence = reader->fence;
    fence.asked = true;
    fence.deadline = left_at + ANSWER_WAIT_MS;
    fence.new_bytes = false;
    look_from(&fence, reader->read_to);
    return true;
}

// Whoever read the answer (the fence, the decoder), the question is over.
static void take_note_of(key_reader *reader, const byte_source *source,
                         const decoder::terminal_input &input) {
    if (source->exchange != nullptr) {
        note_input(source->exchange, input);
    }
    if (input.kind == decoder::input_kind::reply &&
        input.reply == decoder::terminal_reply::device_attributes) {
        reader->fence.asked = false;
    }
}

// The answer did not come in time: the terminal counts as silent until an
// answer comes.
static void end_question(key_reader *reader, const byte_source *source) {
    reader->fence.asked = false;
    note_answer_overdue(source->exchange);
}

// ---- reading ----

// Waits up to MILLISECONDS for bytes; without a clock, a wait that runs out
// counts its whole time.
static bool wait_within(key_reader *reader, const byte_source *source, unsigned long milliseconds) {
    if (milliseconds == 0) {
        return false;
    }
    if (source->wait_bytes(source->context, static_cast<int>(milliseconds))) {
        return true;
    }
    reader->waited_ms += source->now_ms == nullptr ? milliseconds : 0;
    return false;
}

// Waits for the bytes that decide what is unfinished: false when none came in
// time and the clock decides. Where the terminal answers, its answer comes
// after the rest of any key it was sending, however slow the link. The answer
// is waited for from when its question left; the clock counts from the last
// byte read, and a signal that wakes a wait does not start it again.
static bool wait_for_more(key_reader *reader, const byte_source *source) {
    if (source->wait_bytes(source->context, 0)) {
        return true;
    }
    answer_fence &fence = reader->fence;
    const terminal_exchange *exchange = source->exchange;
    unsigned long long now = clock_now(reader, source);
    if (!reader->waiting) {
        reader->waiting = true;
        reader->waiting_since = now;
    }
    if (reader->decoding.inside == decoder::sequence_kind::paste) {
        // Only its own end ends a paste, however long its gaps, and nothing
        // is asked inside one: the answer could not be told from pasted
        // text. One whose end never comes is over a bound after its last byte.
        return wait_within(reader, source,
                           milliseconds_left(reader->waiting_since, now, ANSWER_WAIT_MS));
    }
    if (fence.asked && exchange->answers_owed == 0) {
        fence.asked = false; // a way out read its answer
    }
    if (!fence.asked && exchange != nullptr && exchange->answering == ANSWERS && fence.new_bytes &&
        ask_terminal(reader, source)) {
        now = clock_now(reader, source);
    }
    if (fence.asked) {
        if (wait_within(reader, source, fence.deadline > now ? fence.deadline - now : 0)) {
            return true;
        }
        end_question(reader, source);
        now = clock_now(reader, source);
    }
    return wait_within(reader, source,
                       milliseconds_left(reader->waiting_since, now, ESCAPE_WAIT_MS));
}

static void read_more(key_reader *reader, const byte_source *source) {
    const std::size_t length = pending_length(reader);
    const long count = source->read_bytes(source->context, reader->pending + length,
                                          sizeof reader->pending - length);
    if (count <= 0) {
        reader->ended = true;
        return;
    }
    reader->read_to += static_cast<unsigned long long>(count);
    reader->fence.new_bytes = true;
    // The clock is the gap since the last byte: on a slow line each byte of
    // a key comes a while after the one before.
    reader->waiting = false;
    reader->read_while_unfinished = reader->read_while_unfinished || length > 0;
}

// Something was decoded: the next unfinished bytes wait anew.
static bool hand_out(key_reader *reader, decoder::terminal_input *input,
                     const decoder::terminal_input &decoded) {
    *input = decoded;
    reader->waiting = false;
    reader->read_while_unfinished = false;
    return true;
}

bool read_input(key_reader *reader, const byte_source *source, decoder::terminal_input *input) {
    answer_fence &fence = reader->fence;
    bool out_of_time = false;
    for (;;) {
        if (pending_length(reader) == 0 && reader->ended && !inside_sequence(reader)) {
            return false;
        }
        unsigned long long decidable_to = fence.answer_from;
        bool held = answer_held(&fence);
        if (!held) {
            decidable_to = look_for_answer(reader);
            held = answer_held(&fence);
            if (held) {
                take_note_of(reader, source, ANSWER);
            }
        }
        decoder::input_end end = decoder::input_end::open;
        if (held) {
            end = decoder::input_end::answered;
        } else if (reader->ended || out_of_time) {
            end = decoder::input_end::closed;
        }
        const decoder::decode_step decoded =
            decoder::decode_next(&reader->decoding, reader->pending,
                                 static_cast<std::size_t>(decidable_to - reader->decoded_to), end);
        take_bytes(reader, decoded.consumed);
        if (source->exchange != nullptr) {
            note_decoding(source->exchange, reader->decoding);
        }
        if (decoded.status == decoder::decode_status::decoded) {
            take_note_of(reader, source, decoded.input);
            // What decided it (the clock, the answer, the bytes after it)
            // came while the program waited: so did the bytes read with it.
            if (end != decoder::input_end::open || reader->read_while_unfinished) {
                reader->keep_to = reader->read_to;
            }
            return hand_out(reader, input, decoded.input);
        }
        if (held) {
            if (reader->decoded_to < fence.answer_from) {
                continue; // the answer decides what is before it, a key at a time
            }
            // Everything before the answer has been decided; the answer itself
            // is a reply, even inside a paste.
            const std::size_t answer =
                static_cast<std::size_t>(fence.answer_to - fence.answer_from);
            fence.answer_to = fence.answer_from;
            take_bytes(reader, answer);
            return hand_out(reader, input, ANSWER);
        }
        // Inside a string or a paste each further byte is waited for as in
        // any sequence, so one whose end never comes still ends.
        if ((pending_length(reader) > 0 || inside_sequence(reader)) &&
            !wait_for_more(reader, source)) {
            out_of_time = true;
            continue;
        }
        read_more(reader, source);
    }
}

// ---- the flush ----

bool keeps_waiting_input(const key_reader *reader) {
    return reader->decoded_to < reader->keep_to;
}

bool read_waiting_input(key_reader *reader, const byte_source *source,
                        decoder::terminal_input *input) {
    if (pending_length(reader) == 0 && !inside_sequence(reader) &&
        !source->wait_bytes(source->context, 0)) {
        return false;
    }
    return read_input(reader, source, input);
}

// The answer among them was noted when the fence found it.
static void note_report(void *context, const decoder::terminal_input &input) {
    if (input.kind == decoder::input_kind::reply &&
        input.reply != decoder::terminal_reply::device_attributes) {
        note_input(static_cast<terminal_exchange *>(context), input);
    }
}

void note_pending_reports(const key_reader *reader, const byte_source *source) {
    if (source->exchange == nullptr) {
        return;
    }
    decoder::decoder_state state = reader->decoding;
    decoder::decode_bytes(&state, reader->pending, pending_length(reader), decoder::input_end::open,
                          note_report, source->exchange);
}

void discard_pending_bytes(key_reader *reader) {
    // What the decoder is inside of is kept: were a flush to fall inside a
    // paste still on its way, forgetting it would read the rest as keys. A
    // question out is still answered after whatever is dropped.
    reader->decoded_to = reader->read_to;
    reader->ended = false;
    reader->keep_to = reader->read_to;
    reader->waiting = false;
    answer_fence &fence = reader->fence;
    fence.answer_to = fence.answer_from;
    look_from(&fence, reader->read_to);
}

} // namespace reader

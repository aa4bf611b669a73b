#include "reader/key_reader.hpp"

#include "reader/timed_wait.hpp"

#include <cstring>

namespace reader {

// The low bits of the clock that the way out compares: far more than any wait.
static constexpr unsigned long long CLOCK_BITS = 0x3FFFFFFF;

static void take_bytes(key_reader *reader, std::size_t count) {
    reader->length -= count;
    std::memmove(reader->pending, reader->pending + count, reader->length);
    terminal_exchange &exchange = reader->exchange;
    exchange.answer_from = exchange.answer_from > count ? exchange.answer_from - count : 0;
    reader->decided_to -= reader->answer_length > 0 ? count : 0;
    reader->kept = reader->kept > count ? reader->kept - count : 0;
}

static bool inside_sequence(const key_reader *reader) {
    return reader->decoding.inside != decoder::sequence_kind::none;
}

static unsigned long long clock_now(const key_reader *reader, const byte_source *source) {
    return source->now_ms != nullptr ? source->now_ms(source->context) : reader->waited_ms;
}

// ---- the exchange ----

void note_input(terminal_exchange *exchange, const decoder::terminal_input &input) {
    if (input.kind != decoder::input_kind::reply) {
        return;
    }
    // The first report is of the mode as the run found it: it was asked
    // before the run switched the mode on.
    const bool first_report = exchange->paste_found == PASTE_NOT_REPORTED;
    switch (input.reply) {
    case decoder::terminal_reply::device_attributes:
        if (exchange->answers_owed > 0) {
            exchange->answers_owed = exchange->answers_owed - 1;
        }
        exchange->answering = ANSWERS;
        exchange->answered_once = 1;
        break;
    case decoder::terminal_reply::paste_mode_set:
        exchange->paste_found = first_report ? PASTE_WAS_SET : exchange->paste_found;
        break;
    case decoder::terminal_reply::paste_mode_reset:
        exchange->paste_found = first_report ? PASTE_WAS_RESET : exchange->paste_found;
        break;
    case decoder::terminal_reply::paste_mode_unknown:
        exchange->paste_found = first_report ? PASTE_MODE_UNKNOWN : exchange->paste_found;
        break;
    case decoder::terminal_reply::other:
        break;
    }
}

int owed_answer_wait(const terminal_exchange *exchange, unsigned long long now) {
    if (exchange->answers_owed <= 0) {
        return 0;
    }
    const unsigned long long asked_at = static_cast<unsigned long long>(exchange->asked_at);
    return static_cast<int>(
        milliseconds_left(asked_at, asked_at + ((now - asked_at) & CLOCK_BITS), ANSWER_WAIT_MS));
}

void note_paste_switched(terminal_exchange *exchange) {
    exchange->paste_switched = 1;
}

bool paste_mode_ours(const terminal_exchange *exchange) {
    return exchange->paste_switched != 0 &&
           (exchange->paste_found == PASTE_WAS_RESET ||
            (exchange->paste_found == PASTE_NOT_REPORTED && exchange->answered_once == 0));
}

bool ask_terminal(key_reader *reader, const byte_source *source) {
    terminal_exchange &exchange = reader->exchange;
    if (source->ask_device_attributes == nullptr) {
        return false;
    }
    const unsigned long long now = clock_now(reader, source);
    // Owed from before the question goes out: a way out that begins while it
    // is being written still reads the answer.
    exchange.asked_at = static_cast<std::sig_atomic_t>(now & CLOCK_BITS);
    exchange.answers_owed = exchange.answers_owed + 1;
    if (!source->ask_device_attributes(source->context)) {
        exchange.answers_owed = exchange.answers_owed - 1;
        return false;
    }
    exchange.asked = true;
    exchange.deadline = now + ANSWER_WAIT_MS;
    exchange.answer_from = reader->length;
    exchange.fresh = false;
    return true;
}

// Whoever read the answer (the scan below, the decoder), the question is over.
static void took_input(key_reader *reader, const decoder::terminal_input &input) {
    note_input(&reader->exchange, input);
    if (input.kind == decoder::input_kind::reply &&
        input.reply == decoder::terminal_reply::device_attributes) {
        reader->exchange.asked = false;
    }
}

// The answer did not come in time: the terminal counts as silent until an
// answer comes. One that a way out read meanwhile (a stop) ended it well.
static void end_question(key_reader *reader) {
    terminal_exchange &exchange = reader->exchange;
    exchange.asked = false;
    exchange.following = false;
    if (exchange.answers_owed > 0) {
        exchange.answering = ANSWERS_SILENT;
    }
}

// ---- the terminal's answer among the bytes ----

// Where the answer may start in the bytes from FROM: its first byte, and its
// length once it is whole (0 while it may still be arriving). LENGTH when
// nothing there can be it.
struct answer_place {
    std::size_t at;
    std::size_t length;
};

static answer_place find_answer(const unsigned char *bytes, std::size_t from, std::size_t length) {
    decoder::answer_scan scan{};
    std::size_t start = length;
    for (std::size_t at = from; at < length; ++at) {
        if (decoder::scan_answer(&scan, bytes[at])) {
            return {start, at + 1 - start};
        }
        // An answer starts at its ESC, or at an 8-bit CSI that no ESC began.
        if (bytes[at] == decoder::ESC || (bytes[at] == decoder::C1_CSI && scan.step != 0)) {
            start = at;
        }
    }
    return {scan.step != 0 ? start : length, 0};
}

// Looks for the answer among the bytes read since the question was asked,
// and gives how many bytes the decoder may take: those before an answer that
// may still be arriving are held back until it is whole or is none. One too
// long to hold goes to the decoder, which follows it to its end.
static constexpr decoder::terminal_input ANSWER{decoder::input_kind::reply, 0,
                                                decoder::terminal_reply::device_attributes,
                                                decoder::signal_key::interrupt};

// Follows an answer too long to hold inside a paste, over the bytes that came
// since it was last looked at.
static void follow_long_answer(key_reader *reader) {
    terminal_exchange &exchange = reader->exchange;
    for (std::size_t at = exchange.answer_from; at < reader->length && exchange.following; ++at) {
        if (decoder::scan_answer(&exchange.long_answer, reader->pending[at])) {
            took_input(reader, ANSWER);
            exchange.fresh = at + 1 < reader->length;
        }
        exchange.following = exchange.long_answer.step != 0;
    }
    exchange.answer_from = reader->length;
}

// An answer still arriving that is too long to hold: once what is before it
// is decoded, it goes to the decoder, which follows it as a long sequence, or
// skips it inside a paste, where it is followed here.
static std::size_t release_long_answer(key_reader *reader, std::size_t at) {
    terminal_exchange &exchange = reader->exchange;
    if (reader->decoding.inside == decoder::sequence_kind::paste) {
        exchange.following = true;
        exchange.long_answer = decoder::answer_scan{};
        for (std::size_t next = at; next < reader->length; ++next) {
            decoder::scan_answer(&exchange.long_answer, reader->pending[next]);
        }
        exchange.answer_from = reader->length;
        return reader->length;
    }
    // What is before it first (a paste may start there), unless that waits
    // for more and there is no room for more.
    decoder::decoder_state state = reader->decoding;
    const bool stuck =
        reader->length == sizeof reader->pending &&
        decoder::decode_next(&state, reader->pending, at, decoder::input_end::open).status ==
            decoder::decode_status::need_more;
    return at > 0 && !stuck ? at : reader->length;
}

static std::size_t look_for_answer(key_reader *reader) {
    terminal_exchange &exchange = reader->exchange;
    if (exchange.asked && exchange.following) {
        follow_long_answer(reader);
    }
    if (!exchange.asked || exchange.following) {
        return reader->length;
    }
    const answer_place answer = find_answer(reader->pending, exchange.answer_from, reader->length);
    if (answer.length == 0) {
        const bool too_long = reader->length - answer.at >= LONGEST_ANSWER ||
                              reader->length == sizeof reader->pending;
        return answer.at < reader->length && too_long ? release_long_answer(reader, answer.at)
                                                      : answer.at;
    }
    took_input(reader, ANSWER);
    reader->decided_to = answer.at;
    reader->answer_length = answer.length;
    exchange.fresh = reader->length > answer.at + answer.length;
    return answer.at;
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
// after the rest of any key it was sending, however slow the link. Each wait
// counts from when the question was asked, or from when the unfinished bytes
// began to wait, never from when a signal or a byte woke it.
static bool wait_for_more(key_reader *reader, const byte_source *source) {
    if (source->wait_bytes(source->context, 0)) {
        return true;
    }
    terminal_exchange &exchange = reader->exchange;
    unsigned long long now = clock_now(reader, source);
    if (!reader->waiting) {
        reader->waiting = true;
        reader->waiting_since = now;
    }
    if (exchange.asked && exchange.answers_owed == 0) {
        exchange.asked = false; // a way out read its answer
    }
    if (!exchange.asked && exchange.answering == ANSWERS && exchange.fresh) {
        ask_terminal(reader, source);
    }
    if (exchange.asked) {
        if (wait_within(reader, source, exchange.deadline > now ? exchange.deadline - now : 0)) {
            return true;
        }
        end_question(reader);
        now = clock_now(reader, source);
    }
    return wait_within(reader, source,
                       milliseconds_left(reader->waiting_since, now, ESCAPE_WAIT_MS));
}

static void read_more(key_reader *reader, const byte_source *source) {
    const long count = source->read_bytes(source->context, reader->pending + reader->length,
                                          sizeof reader->pending - reader->length);
    if (count <= 0) {
        reader->ended = true;
    } else {
        reader->length += static_cast<std::size_t>(count);
        reader->exchange.fresh = true;
    }
}

static bool give(key_reader *reader, decoder::terminal_input *input,
                 const decoder::terminal_input &given) {
    *input = given;
    reader->waiting = false;
    return true;
}

bool read_input(key_reader *reader, const byte_source *source, decoder::terminal_input *input) {
    bool out_of_time = false;
    for (;;) {
        if (reader->length == 0 && reader->ended && !inside_sequence(reader)) {
            return false;
        }
        const std::size_t usable =
            reader->answer_length > 0 ? reader->decided_to : look_for_answer(reader);
        decoder::input_end end = decoder::input_end::open;
        if (reader->answer_length > 0) {
            end = decoder::input_end::answered;
        } else if (reader->ended || out_of_time) {
            end = decoder::input_end::closed;
        }
        const decoder::decode_step decoded =
            decoder::decode_next(&reader->decoding, reader->pending, usable, end);
        take_bytes(reader, decoded.consumed);
        if (decoded.status == decoder::decode_status::decoded) {
            took_input(reader, decoded.input);
            if (end != decoder::input_end::open) {
                reader->kept = reader->length;
            }
            return give(reader, input, decoded.input);
        }
        if (decoded.consumed > 0) {
            reader->waiting = false; // inside a string or a paste: each byte waits anew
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
            return give(reader, input,
                        {decoder::input_kind::reply, 0, decoder::terminal_reply::device_attributes,
                         decoder::signal_key::interrupt});
        }
        // Inside a string or a paste each further byte is waited for as in
        // any sequence, so one whose end never comes still ends.
        if ((reader->length > 0 || inside_sequence(reader)) && !wait_for_more(reader, source)) {
            out_of_time = true;
            continue;
        }
        read_more(reader, source);
    }
}

void discard_pending_bytes(key_reader *reader) {
    // What the decoder is inside of is kept: were a flush to fall inside a
    // paste still on its way, forgetting it would read the rest as keys. A
    // question out is still answered after whatever is dropped.
    reader->length = 0;
    reader->ended = false;
    reader->answer_length = 0;
    reader->decided_to = 0;
    reader->kept = 0;
    reader->waiting = false;
    reader->exchange.answer_from = 0;
}

} // namespace reader

#include "reader/terminal_exchange.hpp"

#include "reader/timed_wait.hpp"

namespace reader {

// The low bits of the clock that the way out compares: far more than any wait.
static constexpr unsigned long long CLOCK_BITS = 0x3FFFFFFF;

void note_question(terminal_exchange *exchange, unsigned long long now) {
    exchange->leaving = 1;
    exchange->asked_at = static_cast<std::sig_atomic_t>(now & CLOCK_BITS);
    exchange->answers_owed = exchange->answers_owed + 1;
}

void note_question_left(terminal_exchange *exchange, unsigned long long now) {
    exchange->asked_at = static_cast<std::sig_atomic_t>(now & CLOCK_BITS);
    exchange->leaving = 0;
}

void note_way_out(terminal_exchange *exchange, unsigned long long now) {
    if (exchange->leaving != 0) {
        note_question_left(exchange, now);
    }
}

void note_question_unwritten(terminal_exchange *exchange) {
    exchange->leaving = 0;
    exchange->answers_owed = exchange->answers_owed - 1;
}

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

void note_answer_overdue(terminal_exchange *exchange) {
    // One that a way out read meanwhile (a stop) ended the question well.
    if (exchange->answers_owed > 0) {
        exchange->answering = ANSWERS_SILENT;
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

void note_decoding(terminal_exchange *exchange, const decoder::decoder_state &state) {
    exchange->inside = static_cast<std::sig_atomic_t>(state.inside);
    exchange->marker = state.marker;
    exchange->irregular = state.irregular;
    exchange->answer_step = state.answer.step;
    exchange->answer_continuation = state.answer.continuation;
}

decoder::decoder_state decoding_of(const terminal_exchange *exchange) {
    decoder::decoder_state state{};
    state.inside = static_cast<decoder::sequence_kind>(exchange->inside);
    state.marker = static_cast<unsigned char>(exchange->marker);
    state.irregular = exchange->irregular != 0;
    state.answer.step = static_cast<unsigned char>(exchange->answer_step);
    state.answer.continuation = static_cast<unsigned char>(exchange->answer_continuation);
    return state;
}

void note_paste_switched(terminal_exchange *exchange) {
    exchange->paste_switched = 1;
}

bool paste_mode_ours(const terminal_exchange *exchange) {
    return exchange->paste_switched != 0 && (exchange->paste_found == PASTE_WAS_RESET ||
                                             exchange->paste_found == PASTE_NOT_REPORTED);
}

} // namespace reader

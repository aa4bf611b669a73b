// The terminal's answer among the bytes read: a terminal answers a question
// after everything it sent before it, so the answer fences off what was
// pending when the question was asked. Its recognition, outside pastes, and
// the hand-over of an answer too long to hold back are here, and nowhere else
// in the reader.
// Internal to the reader.
#pragma once

#include "decoder/key_decoder.hpp"

namespace reader {

struct key_reader;

// Room for an answer held back until it is whole; a longer one goes to the
// decoder, which follows it as a sequence of any length.
inline constexpr std::size_t LONGEST_ANSWER = 64;

// Marks are positions in the stream of bytes read, counted from its first.
struct answer_fence {
    // A question is out and its answer is waited for until the deadline.
    bool asked;
    unsigned long long deadline;
    // Bytes came after the last question was asked: only those are worth a
    // new one, so a paste whose end never comes asks once, not without end.
    bool new_bytes;
    // The scan of the bytes since the question was asked, each byte once:
    // those up to scanned_to, with an answer maybe begun at begun_at.
    decoder::answer_scan scan;
    unsigned long long scanned_to;
    unsigned long long begun_at;
    // The answer, once whole: the bytes before answer_from are decided by it,
    // and the bytes up to answer_to are it. Equal when there is none.
    unsigned long long answer_from;
    unsigned long long answer_to;
};

// A question has just been asked: its answer is looked for in the bytes from
// FROM on.
void look_from(answer_fence *fence, unsigned long long from);

// True while a whole answer is held, to be given once what is before it is
// decided.
bool answer_held(const answer_fence *fence);

// Looks at the bytes read since the last look, each byte once, and gives how
// far the decoder may take them: the bytes from where an answer may be
// arriving are held back until it is whole (then answer_held) or is none.
unsigned long long look_for_answer(key_reader *reader);

} // namespace reader

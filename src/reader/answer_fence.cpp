#include "reader/answer_fence.hpp"

#include "decoder/decode_loop.hpp"
#include "reader/key_reader.hpp"

namespace reader {

void look_from(answer_fence *fence, unsigned long long from) {
    fence->scan = decoder::answer_scan{};
    fence->scanned_to = from;
}

bool answer_held(const answer_fence *fence) {
    return fence->answer_to > fence->answer_from;
}

static const unsigned char &byte_at(const key_reader *reader, unsigned long long position) {
    return reader->pending[position - reader->decoded_to];
}

static void ignore_input(void *, const decoder::terminal_input &) {}

// Whether the bytes before FROM leave the decoder inside a paste, where
// answer text is pasted text.
static bool inside_paste_at(const key_reader *reader, unsigned long long from) {
    decoder::decoder_state state = reader->decoding;
    decoder::decode_bytes(&state, reader->pending,
                          static_cast<std::size_t>(from - reader->decoded_to),
                          decoder::input_end::answered, ignore_input, nullptr);
    return state.inside == decoder::sequence_kind::paste;
}

// True when an answer ends among the new bytes: it is held from where it began.
static bool scan_new_bytes(key_reader *reader) {
    answer_fence &fence = reader->fence;
    for (unsigned long long at = fence.scanned_to; at < reader->read_to; ++at) {
        const unsigned char byte = byte_at(reader, at);
        if (decoder::scan_answer(&fence.scan, byte) && !inside_paste_at(reader, fence.begun_at)) {
            fence.answer_from = fence.begun_at;
            fence.answer_to = at + 1;
            fence.scanned_to = at + 1;
            fence.new_bytes = reader->read_to > at + 1;
            return true;
        }
        // An answer starts at its ESC, or at an 8-bit CSI that no ESC began.
        if (byte == decoder::ESC || (byte == decoder::C1_CSI && fence.scan.step != 0)) {
            fence.begun_at = at;
        }
    }
    fence.scanned_to = reader->read_to;
    return false;
}

// An answer still arriving that is too long to hold: once what is before it
// is decoded, it goes to the decoder, which follows it as a long sequence,
// or skips it as pasted text inside a paste.
static unsigned long long hand_over(key_reader *reader) {
    answer_fence &fence = reader->fence;
    // What is before it first (a paste may start there), unless that waits
    // for more and there is no room for more.
    const std::size_t before = fence.begun_at - reader->decoded_to;
    decoder::decoder_state state = reader->decoding;
    const bool stuck =
        reader->read_to - reader->decoded_to == sizeof reader->pending &&
        decoder::decode_next(&state, reader->pending, before, decoder::input_end::open).status ==
            decoder::decode_status::need_more;
    if (before > 0 && !stuck && reader->decoding.inside != decoder::sequence_kind::paste) {
        return fence.begun_at;
    }
    // The decoder's from here: it tells the answer when it ends.
    look_from(&fence, reader->read_to);
    return reader->read_to;
}

unsigned long long look_for_answer(key_reader *reader) {
    answer_fence &fence = reader->fence;
    if (!fence.asked) {
        return reader->read_to;
    }
    if (scan_new_bytes(reader)) {
        return fence.answer_from;
    }
    if (fence.scan.step == 0) {
        return reader->read_to;
    }
    const bool too_long = reader->read_to - fence.begun_at >= LONGEST_ANSWER ||
                          reader->read_to - reader->decoded_to == sizeof reader->pending;
    return too_long ? hand_over(reader) : fence.begun_at;
}

} // namespace reader

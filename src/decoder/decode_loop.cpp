#include "decoder/decode_loop.hpp"

namespace decoder {

std::size_t decode_bytes(decoder_state *state, const unsigned char *bytes, std::size_t length,
                         input_end end, input_sink sink, void *context) {
    std::size_t at = 0;
    while (at < length || state->inside != sequence_kind::none) {
        const bool was_inside = state->inside != sequence_kind::none;
        const decode_step step = decode_next(state, bytes + at, length - at, end);
        if (step.status == decode_status::need_more) {
            break;
        }
        if (step.status == decode_status::decoded) {
            sink(context, step.input);
        }
        at += step.consumed;
        // A step takes no bytes only to end what the bytes before it opened;
        // anything else would go round for ever.
        if (step.consumed == 0 && !(was_inside && state->inside == sequence_kind::none)) {
            break;
        }
    }
    return at;
}

} // namespace decoder

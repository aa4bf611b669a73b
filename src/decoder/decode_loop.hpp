// The one loop that decodes what a run of bytes holds, for every caller that
// has bytes and a decoder state: the reader's way out, the tests, the fuzz
// targets. Pure and async-signal-safe: no heap, no statics.
#pragma once

#include "decoder/key_decoder.hpp"

#include <cstddef>

namespace decoder {

// Takes each input as it is decoded, in order.
using input_sink = void (*)(void *context, const terminal_input &input);

// Decodes the bytes, which follow what the state has seen, as END says,
// handing every input to SINK. Returns how many bytes it took: with
// input_end::open the rest is the start of something and needs more; with
// the answer or the clock every byte is taken, and only a paste may go on
// (through the answer). The state carries what is still open.
std::size_t decode_bytes(decoder_state *state, const unsigned char *bytes, std::size_t length,
                         input_end end, input_sink sink, void *context);

} // namespace decoder

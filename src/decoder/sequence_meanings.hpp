// What a parsed control sequence means: one function per form, chosen from one
// table keyed by the sequence's marker, intermediate and final byte.
#pragma once

#include "decoder/control_sequence.hpp"

namespace decoder {

// What a whole sequence is, decided on all its parts, never on the final byte alone.
terminal_input sequence_meaning(const control_sequence &sequence);

// What a sequence that is told only as a reply is (one too long to keep, or
// its tail): a reply carries a marker, and what else is so long is no key.
terminal_input reply_meaning(const control_sequence &sequence);

} // namespace decoder

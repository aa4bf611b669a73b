// Every short stream of the bytes that matter to the decoder's framing, cut
// at every point, with the terminal's answer or the clock there: every run
// ends, and a key that sends nothing, put where a key ends, changes nothing
// that is sent.
#include "shared/case_table.hpp"
#include "shared/decoded_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using decoder::decoder_state;
using decoder::input_end;
using decoder::sequence_kind;

// Introducers and their second bytes, a string's terminators, the bytes of
// parameters, a final and the bound keys among them, and bytes above 0x7F
// that are 8-bit controls, a Latin-1 letter (é, a UTF-8 lead of three) and a
// UTF-8 lead of two (whose character 0x9B, 0x90 or 0x9C can end).
constexpr unsigned char BYTES[] = {0x1B, '[', 'O', 'P', ']', '\\', '~',  '0',  '2',  ';',
                                   ':',  '?', 'c', 's', ' ', 0x9B, 0x90, 0x9C, 0xE9, 0xD1};
constexpr std::size_t BYTE_COUNT = sizeof BYTES;
constexpr std::size_t LONGEST_STREAM = 4;

// Keys that send nothing, put between keys: the short forms of the key
// forms, and every form that waits for what follows.
constexpr std::size_t LONGEST_FORM = 8;

// What is sent: the inputs that send, in order.
struct sent {
    decoded::input inputs[2 * (LONGEST_STREAM + LONGEST_FORM)];
    std::size_t count;

    bool operator==(const sent &other) const {
        return std::equal(inputs, inputs + count, other.inputs, other.inputs + other.count);
    }
};

void note_sent(void *context, const decoder::terminal_input &input) {
    sent *out = static_cast<sent *>(context);
    const decoded::input taken = decoded::as_input(input);
    if (decoded::sends(taken) && out->count < std::size(out->inputs)) {
        out->inputs[out->count++] = taken;
    }
}

// A stream and where it arrives: up to MARKS bytes, then what happens there
// (open: only a new read).
struct run_plan {
    unsigned char bytes[LONGEST_STREAM + LONGEST_FORM];
    std::size_t length;
    std::size_t marks[2];
    input_end ends[2];
    std::size_t mark_count;
    input_end last;
};

// Runs the plan through the decoder's loop as the reader would; false when a
// run does not end: bytes left that need no more, more wanted with the input
// decided, or something still open at the end.
bool run(const run_plan &plan, sent *out) {
    out->count = 0;
    decoder_state state{};
    unsigned char pending[2 * sizeof plan.bytes];
    std::size_t kept = 0;
    std::size_t arrived = 0;
    const auto take = [&](std::size_t to, input_end end) {
        std::memcpy(pending + kept, plan.bytes + arrived, to - arrived);
        kept += to - arrived;
        arrived = to;
        const std::size_t taken =
            decoder::decode_bytes(&state, pending, kept, input_end::open, note_sent, out);
        kept -= taken;
        std::memmove(pending, pending + taken, kept);
        decoder_state again = state;
        if (decoder::decode_next(&again, pending, kept, input_end::open).status !=
                decoder::decode_status::need_more ||
            kept >= decoder::LONGEST_SEQUENCE) {
            return false;
        }
        if (end == input_end::open) {
            return true;
        }
        const std::size_t decided =
            decoder::decode_bytes(&state, pending, kept, end, note_sent, out);
        const bool all = decided == kept;
        kept = 0;
        // Only a paste goes on through the answer.
        return all && (state.inside == sequence_kind::none ||
                       (end == input_end::answered && state.inside == sequence_kind::paste));
    };
    for (std::size_t mark = 0; mark < plan.mark_count; ++mark) {
        if (!take(plan.marks[mark], plan.ends[mark])) {
            return false;
        }
    }
    if (!take(plan.length, plan.last)) {
        return false;
    }
    // The input ends after all, and with it a paste the answer left open.
    return decoder::decode_bytes(&state, pending, 0, input_end::closed, note_sent, out) == 0 &&
           state.inside == sequence_kind::none;
}

std::string described(const run_plan &plan) {
    static const char *const ENDS[] = {"read", "answer", "clock"};
    std::ostringstream text;
    std::size_t mark = 0;
    for (std::size_t at = 0; at <= plan.length; ++at) {
        while (mark < plan.mark_count && plan.marks[mark] == at) {
            text << " | " << ENDS[static_cast<int>(plan.ends[mark++])];
        }
        if (at < plan.length) {
            text << " " << std::hex << std::setw(2) << std::setfill('0')
                 << static_cast<int>(plan.bytes[at]);
        }
    }
    text << " | " << ENDS[static_cast<int>(plan.last)];
    return text.str();
}

// Inserts the bytes at the plan's one mark, which the answer or the clock
// decides; what comes after them arrives in the same read, or after they are
// decided the same way.
run_plan with_key(const run_plan &plan, const std::string &key, bool decided) {
    const std::size_t at = plan.marks[0];
    run_plan inserted = plan;
    std::memcpy(inserted.bytes + at, key.data(), key.size());
    std::memcpy(inserted.bytes + at + key.size(), plan.bytes + at, plan.length - at);
    inserted.length = plan.length + key.size();
    inserted.marks[1] = at + key.size();
    inserted.ends[1] = decided ? plan.ends[0] : input_end::open;
    inserted.mark_count = 2;
    return inserted;
}

std::size_t check_inserted(const run_plan &plan, const sent &before, const std::string &key,
                           bool decided) {
    const run_plan inserted = with_key(plan, key, decided);
    sent after{};
    if (run(inserted, &after) && after == before) {
        return 0;
    }
    ADD_FAILURE() << "sent otherwise with an unbound key:" << described(inserted) << " against"
                  << described(plan);
    return 1;
}

// The failures of one plan: a run that does not end, and where the plan's
// mark decides what came before it, an unbound key there that changes what
// is sent.
std::size_t check(const run_plan &plan) {
    sent before{};
    if (!run(plan, &before)) {
        ADD_FAILURE() << "the run does not end:" << described(plan);
        return 1;
    }
    if (plan.ends[0] == input_end::open || plan.last != input_end::closed) {
        return 0;
    }
    const std::size_t at = plan.marks[0];
    std::size_t failures = 0;
    for (const decoded::key_form &form : decoded::KEY_FORMS) {
        if (form.bytes.size() <= LONGEST_FORM && !decoded::sends(form.decoded) &&
            form.decoded.kind != decoder::input_kind::reply) {
            failures += check_inserted(plan, before, form.bytes, false);
        }
    }
    for (const decoded::waiting_form &form : decoded::WAITING_FORMS) {
        failures += check_inserted(plan, before, form.bytes, true);
        if (form.cut_by_what_follows &&
            !decoded::completes(form, plan.bytes + at, plan.length - at)) {
            failures += check_inserted(plan, before, form.bytes, false);
        }
    }
    return failures;
}

// The streams that start with one of the bytes (or the empty one), each
// table row on its own so that the rows run side by side.
struct first_byte_case {
    std::string name;
    std::size_t first; // an index into BYTES; BYTE_COUNT for the empty stream
};

using case_table::PrintTo;

class KeyDecoderScope : public testing::TestWithParam<first_byte_case> {};

TEST_P(KeyDecoderScope, EveryRunEndsAndNoUnboundKeyChangesWhatIsSent) {
    constexpr input_end ENDS[] = {input_end::open, input_end::answered, input_end::closed};
    constexpr input_end LASTS[] = {input_end::answered, input_end::closed};
    const std::size_t first = GetParam().first;
    std::size_t failures = 0;
    run_plan plan{};
    plan.mark_count = 1;
    plan.length = first == BYTE_COUNT ? 0 : 1;
    plan.bytes[0] = first == BYTE_COUNT ? 0 : BYTES[first];
    for (; plan.length <= (first == BYTE_COUNT ? 0 : LONGEST_STREAM); ++plan.length) {
        std::size_t streams = 1;
        for (std::size_t i = 1; i < plan.length; ++i) {
            streams *= BYTE_COUNT;
        }
        for (std::size_t stream = 0; stream < streams && failures <= 20; ++stream) {
            std::size_t digits = stream;
            for (std::size_t i = 1; i < plan.length; ++i, digits /= BYTE_COUNT) {
                plan.bytes[i] = BYTES[digits % BYTE_COUNT];
            }
            for (plan.marks[0] = 0; plan.marks[0] <= plan.length; ++plan.marks[0]) {
                for (const input_end end : ENDS) {
                    for (const input_end last : LASTS) {
                        plan.ends[0] = end;
                        plan.last = last;
                        failures += check(plan);
                    }
                }
            }
        }
    }
}

std::vector<first_byte_case> first_bytes() {
    std::vector<first_byte_case> cases{{"Empty", BYTE_COUNT}};
    for (std::size_t index = 0; index < BYTE_COUNT; ++index) {
        std::ostringstream name;
        name << "From" << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
             << static_cast<int>(BYTES[index]);
        cases.push_back({name.str(), index});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Streams, KeyDecoderScope, testing::ValuesIn(first_bytes()),
                         case_table::case_name());

} // namespace

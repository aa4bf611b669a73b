// Fuzzes the key reader on a terminal that answers, and checks the promise
// the terminal's answer makes: whatever way a slow link cuts a key into reads,
// and wherever the answer to each question falls, in whatever form, late or
// never, each key a player types while the program waits decodes as that key
// alone would, and no answer ever becomes a key; the reader has at most one
// question out, asks again only for new bytes, and never spins. The input
// picks the keys, how each reaches the program in pieces, when the player
// types, and each answer's form and fate; the terminal writes each key whole
// and answers a question after everything it wrote before, as terminals do.

#include "../shared/decoded_input.hpp"
#include "decoder/key_decoder.hpp"
#include "reader/key_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail() {
    std::abort();
}

// Keys as terminals send them, lone ESC and ones a slow link splits among them.
const std::string KEYS[] = {
    "\x1b",
    "s",
    " ",
    "\x1b[A",
    "\x1bOB",
    "\x1b[1;5D",
    "\x1b[27u",
    "\x1b[99;5u",
    "\x1b[115;1:3u",
    "\x1b[15~",
    "\x1bO1;2S",
    "\2331;2S", // 8-bit CSI
    "\x1b[83;31;83;1;16;1_",
    "\x1bs",
    "\x1b\x1b[A",
    "\xd1\x8b",
    "\x1b[200~see the sources\x1b[201~",
    "\x1b[200~" + std::string(300, 's') + "\x1b[A\x1b[201~",
    "\x1b[200~a paste whose end never comes",
    "\x1b]11;rgb:0000/0000/0000\x07",
    "\x1b[<0;10;5M",
    "\x1b[M !!",
    "\x1b[?2004;2$y",
};
constexpr std::size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

// The answer in every form terminals send it, a long one too.
const std::string ANSWERS[] = {
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
    "\x9b?6c",
    "\x1b[>0;276;0c",
    "\x1b[6c",
    "\x1b[?62:1;22c",
    "\x1b[?" + std::string(120, '1') + "c",
};
constexpr std::size_t ANSWER_FORMS = sizeof ANSWERS / sizeof ANSWERS[0];

// The inputs one key gives when it is all there is.
std::vector<decoded::input> inputs_of(const std::string &key) {
    std::vector<decoded::input> inputs;
    decoder::decoder_state state{};
    decoded::decode_into(&state, reinterpret_cast<const unsigned char *>(key.data()), key.size(),
                         decoder::input_end::closed, &inputs);
    return inputs;
}

// Whether the key leaves a paste open that never ends: what follows it is
// pasted text until the reader gives the paste up.
bool opens_paste(const std::string &key) {
    std::vector<decoded::input> inputs;
    decoder::decoder_state state{};
    decoded::decode_into(&state, reinterpret_cast<const unsigned char *>(key.data()), key.size(),
                         decoder::input_end::open, &inputs);
    return state.inside == decoder::sequence_kind::paste;
}

bool is_answer(const decoder::terminal_input &input) {
    return input.kind == decoder::input_kind::reply &&
           input.reply == decoder::terminal_reply::device_attributes;
}

// The terminal, the link and the player, driven by the fuzzer's bytes.
struct terminal {
    const std::uint8_t *choices;
    std::size_t choices_left;
    std::vector<std::string> typed; // the keys, in order
    std::size_t next_key = 0;
    std::string on_the_way; // written by the terminal, still on the slow link
    std::string arrived;    // there to be read
    int questions = 0;
    std::size_t read_since_question = 0;
    std::size_t last_answer = 0; // the length of the last answer written
    std::string late;            // an answer that comes after the reader gave up
    bool silent = false;         // an answer was lost: a terminal that never answers
    reader::terminal_exchange exchange{};
};

std::uint8_t choose(terminal *t) {
    if (t->choices_left == 0) {
        return 0;
    }
    --t->choices_left;
    return *t->choices++;
}

// The slow link brings some of what is on the way: false when nothing is.
bool bring(terminal *t) {
    if (t->on_the_way.empty()) {
        return false;
    }
    const std::size_t count = 1 + choose(t) % t->on_the_way.size();
    t->arrived += t->on_the_way.substr(0, count);
    t->on_the_way.erase(0, count);
    return true;
}

long read_link(void *context, unsigned char *into, std::size_t room) {
    terminal *t = static_cast<terminal *>(context);
    if (t->arrived.empty() && !bring(t)) {
        // The player types only while the program waits with nothing to read.
        if (t->next_key == t->typed.size()) {
            return 0;
        }
        t->on_the_way += t->late + t->typed[t->next_key++];
        t->late.clear();
        bring(t);
    }
    std::size_t count = 1 + choose(t) % t->arrived.size();
    count = count < room ? count : room;
    t->arrived.copy(reinterpret_cast<char *>(into), count);
    t->arrived.erase(0, count);
    t->read_since_question += count;
    return static_cast<long>(count);
}

bool wait_link(void *context, int milliseconds) {
    terminal *t = static_cast<terminal *>(context);
    if (!t->arrived.empty()) {
        return true;
    }
    // The link is slower than the clock's wait, but never slower than an
    // answer: what is on the way comes within a wait for one. A terminal
    // that does not answer is on a link faster than the clock.
    return (milliseconds > reader::ESCAPE_WAIT_MS || t->silent) && bring(t);
}

bool ask(void *context) {
    terminal *t = static_cast<terminal *>(context);
    // At most one question out, counted before it is written, and a new one
    // only for bytes that came after the last one's answer.
    if (t->exchange.answers_owed != 1 ||
        (t->questions > 0 && t->read_since_question <= t->last_answer)) {
        fail();
    }
    ++t->questions;
    t->read_since_question = 0;
    const std::uint8_t choice = choose(t);
    const std::string &answer = ANSWERS[choice % ANSWER_FORMS];
    // Everything written before the question comes before its answer, which
    // comes in time, late (after the reader has given up on it) or never.
    // Past a lost answer the link is fast, as the clock needs.
    // One written behind a paste whose end never comes is pasted text: lost.
    const unsigned fate = choice / ANSWER_FORMS % 8;
    t->silent |= fate < 2 || opens_paste(t->typed[t->next_key - 1]);
    t->last_answer = fate == 0 ? 0 : answer.size();
    if (fate == 1) {
        t->late = answer;
    } else if (fate > 1) {
        t->on_the_way += answer;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first bytes pick the keys, the rest cut them into reads.
    const std::size_t key_count = 1 + data[0] % 8;
    if (size < 1 + key_count) {
        return 0;
    }
    terminal t{};
    t.choices = data + 1 + key_count;
    t.choices_left = size - 1 - key_count;
    std::vector<decoded::input> expected;
    for (std::size_t at = 0; at < key_count; ++at) {
        t.typed.push_back(KEYS[data[1 + at] % KEY_COUNT]);
        const std::vector<decoded::input> inputs = inputs_of(t.typed.back());
        expected.insert(expected.end(), inputs.begin(), inputs.end());
    }
    reader::key_reader reader{};
    t.exchange.answering = reader::ANSWERS; // it answered at start-up
    const reader::byte_source source{read_link, wait_link, ask, nullptr, &t, &t.exchange};
    std::vector<decoded::input> seen;
    decoder::terminal_input input{};
    std::size_t calls = 0;
    while (reader::read_input(&reader, &source, &input)) {
        if (!is_answer(input)) {
            seen.push_back(decoded::as_input(input));
        }
        // Never more inputs than the keys and the answers could give: no spin.
        if (++calls > expected.size() + 2 * static_cast<std::size_t>(t.questions) + 2) {
            fail();
        }
    }
    if (seen != expected) {
        fail();
    }
    // Every answer that came was taken as one: none is still owed.
    if (!t.silent && t.exchange.answers_owed != 0) {
        fail();
    }
    return 0;
}

/*
 * Drives the key reader with scripted input in place of a terminal and compares the inputs it
 * decodes with expected lists. Four callbacks, read_step, wait_step, ask_step and took_step, share
 * one script through the context pointer of the byte source; a read or a wait that runs out moves
 * the script on, and the counters record how the reader went about it. The first tests leave the
 * script without answers, so an unfinished sequence is settled by the clock. The last table
 * switches answers on, and there the device-attributes answer settles it. Since scripts and
 * readers change as they run, each case builds fresh ones.
 */
#include "platform/key_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the reader gave, as one number per input for the tables: a key's
// code, or one of these.
constexpr int INPUT_ENDED = -1;
constexpr int ANSWER = -2;      // the device-attributes answer
constexpr int OTHER_REPLY = -3; // any other reply
constexpr int NO_KEY = -4;      // a release, a modifier alone
constexpr int SIGNAL_KEY = -5;  // an encoded Ctrl+C, Ctrl+\ or Ctrl+Z

// Flattens an input to one int so that whole runs can be compared as vectors. The special codes
// are negative to stay apart from key codes. An unexpected release, signal key or other reply is
// not dropped: it takes a place in the vector and makes the comparison fail.
int code_of(const platform::terminal_input &input) {
    switch (input.kind) {
    case platform::input_kind::key:
        return input.key;
    case platform::input_kind::reply:
        return input.reply == platform::terminal_reply::device_attributes ? ANSWER : OTHER_REPLY;
    case platform::input_kind::signal:
        return SIGNAL_KEY;
    case platform::input_kind::nothing:
        return NO_KEY;
    }
    // Reached only by a kind outside the cases above. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added kind.
    return NO_KEY;
}

// A false return from read_input becomes INPUT_ENDED, and input is then not looked at.
int next_input(platform::key_reader *reader, const platform::byte_source *source) {
    platform::terminal_input input{};
    return platform::read_input(reader, source, &input) ? code_of(input) : INPUT_ENDED;
}

// A scripted input: each step is a burst of bytes, a wait that runs out
// (TIMEOUT), or the end of input ("" ).
const std::string TIMEOUT = "\xff-timeout";

// The tests set the first three members as {steps, 0, 0}; the rest keep their defaults, so a
// script does not answer unless a test sets answers. Next is the step to be used next and is
// shared by reads and waits, so their order matters.
struct script {
    std::vector<std::string> steps;
    std::size_t next;
    int waits;
    // A terminal that answers: how often it was asked, and how many answers
    // the reader took from it.
    bool answers = false;
    int asked = 0;
    int took = 0;
};

// Hands over one whole step per call, never part of one, so a step has to fit in the room the
// reader offers. The step "" gives 0, the end of input, while running past the last step gives -1,
// a failed read; the tables use both endings.
long read_step(void *context, unsigned char *into, std::size_t room) {
    script *input = static_cast<script *>(context);
    if (input->next == input->steps.size()) {
        return -1; // a failed read
    }
    const std::string &step = input->steps[input->next++];
    EXPECT_NE(step, TIMEOUT) << "read while the script expected a wait";
    EXPECT_LE(step.size(), room);
    step.copy(reinterpret_cast<char *>(into), step.size());
    return static_cast<long>(step.size());
}

// Counts only waits that have a time. A TIMEOUT step is used up by the wait it answers, so the
// next read gets the step after it. With no steps left the wait still succeeds, which lets the
// reader go on to the read that fails.
bool wait_step(void *context, int milliseconds) {
    script *input = static_cast<script *>(context);
    if (milliseconds == 0) {
        return false; // a look that does not wait: the script's bytes come after waits
    }
    // The terminal's answer is waited for where one was asked, else the clock.
    EXPECT_EQ(milliseconds,
              input->asked > input->took ? platform::ANSWER_WAIT_MS : platform::ESCAPE_WAIT_MS);
    ++input->waits;
    if (input->next < input->steps.size() && input->steps[input->next] == TIMEOUT) {
        ++input->next;
        return false;
    }
    return true;
}

// The count rises only for a terminal that answers. Otherwise asked stays 0 and wait_step goes on
// expecting the shorter-lived rule, ESCAPE_WAIT_MS.
bool ask_step(void *context) {
    script *input = static_cast<script *>(context);
    input->asked += input->answers ? 1 : 0;
    return input->answers;
}

// Counts answers nobody asked for as well, so took can exceed asked; wait_step then expects the
// clock's wait.
void took_step(void *context) {
    ++static_cast<script *>(context)->took;
}

// Reads until the end and keeps INPUT_ENDED in the result, which is why the expected lists finish
// with it. The starting 0 is no key: it just lets the loop begin.
std::vector<int> read_all(script *input) {
    platform::key_reader reader{};
    const platform::byte_source source{read_step, wait_step, ask_step, took_step, input};
    std::vector<int> keys;
    for (int key = 0; key != INPUT_ENDED;) {
        key = next_input(&reader, &source);
        keys.push_back(key);
    }
    return keys;
}

struct reader_case {
    const char *what;
    std::vector<std::string> steps;
    std::vector<int> keys;
    int waits;
};

// The first read of a key is made without a wait; waits come once a sequence has begun. ESC, "["
// and "A" in three bursts therefore take two. A lone ESC whose wait runs out is KEY_ESCAPE, but
// ESC with "[" already behind it is KEY_OTHER.
TEST(KeyReader, WaitsOnlyInsideASequence) {
    const reader_case cases[] = {
        {"ESC alone, the wait runs out",
         {"\x1b", TIMEOUT, ""},
         {platform::KEY_ESCAPE, INPUT_ENDED},
         1},
        {"cursor key split after ESC", {"\x1b", "[", "A", ""}, {platform::KEY_UP, INPUT_ENDED}, 2},
        {"sequence cut short by the wait",
         {"\x1b[", TIMEOUT, ""},
         {platform::KEY_OTHER, INPUT_ENDED},
         1},
        {"whole keys need no wait",
         {"s \x1b[B", ""},
         {platform::KEY_S, platform::KEY_SPACE, platform::KEY_DOWN, INPUT_ENDED},
         0},
        {"ESC at the end of the input",
         {"s\x1b", ""},
         {platform::KEY_S, platform::KEY_ESCAPE, INPUT_ENDED},
         1},
        {"a failed read ends the input", {"s"}, {platform::KEY_S, INPUT_ENDED}, 0},
        {"empty input", {""}, {INPUT_ENDED}, 0},
    };
    for (const reader_case &tested : cases) {
        script input{tested.steps, 0, 0};
        EXPECT_EQ(read_all(&input), tested.keys) << tested.what;
        EXPECT_EQ(input.waits, tested.waits) << tested.what;
    }
}

// Bursts of at most COUNT bytes each, as reads deliver a long input.
std::vector<std::string> in_bursts(const std::string &input, std::size_t count) {
    // The last burst may be shorter, and empty input gives none. Count must not be 0, or the loop
    // would never advance. 206 bytes in bursts of 32 make seven: six full and one of 14.
    std::vector<std::string> bursts;
    for (std::size_t at = 0; at < input.size(); at += count) {
        bursts.push_back(input.substr(at, count));
    }
    return bursts;
}

// Takes steps by value, so the caller's list is left as it was.
std::vector<std::string> joined(std::vector<std::string> steps,
                                const std::vector<std::string> &more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// 206 bytes: 4 to open the string, 200 spaces, and the two bytes of ST, ESC and a backslash. Its
// seven bursts of 32 need six waits.
const std::string LONG_REPLY = "\x1bP>|" + std::string(200, ' ') + "\x1b\\";
// 116 bytes, holding an S, a cursor key and a space that must not come out as keys. Read one byte
// at a time it takes 115 waits, one before each byte but the first.
const std::string LONG_PASTE = "\x1b[200~" + std::string(100, 's') + "\x1b[A \x1b[201~";

// Strings and pastes are read to their end however many reads they take: one
// key, and the key after them intact.
TEST(KeyReader, SkipsStringsAcrossReads) {
    const reader_case cases[] = {
        {"a reply longer than the buffer",
         joined(in_bursts(LONG_REPLY, 32), {"s", ""}),
         {platform::KEY_OTHER, platform::KEY_S, INPUT_ENDED},
         6},
        {"a paste longer than the buffer, one byte a read",
         joined(in_bursts(LONG_PASTE, 1), {"s", ""}),
         {platform::KEY_OTHER, platform::KEY_S, INPUT_ENDED},
         static_cast<int>(LONG_PASTE.size()) - 1},
        {"a device-attributes reply longer than the buffer",
         {"\x1b[?64;1;2;6;9;15;16;17;18;21;", "22;", "28c", ""},
         {ANSWER, INPUT_ENDED},
         2},
        {"ST split after its ESC",
         {"\x1b]0;x\x1b", "\\s", ""},
         {platform::KEY_OTHER, platform::KEY_S, INPUT_ENDED},
         1},
        {"a paste's end split",
         {"\x1b[200~s \x1b[20", "1~s", ""},
         {platform::KEY_OTHER, platform::KEY_S, INPUT_ENDED},
         1},
        {"a string cut by the wait, the rest of its ST too late",
         {"\x1b]0;x", "\x1b", TIMEOUT, "\\", ""},
         {platform::KEY_OTHER, platform::KEY_OTHER, INPUT_ENDED},
         2},
        {"a string whose end never comes",
         {"\x1bP>|", TIMEOUT, "s", ""},
         {platform::KEY_OTHER, platform::KEY_S, INPUT_ENDED},
         1},
        {"a paste the input ends inside",
         {"\x1b[200~s s", ""},
         {platform::KEY_OTHER, INPUT_ENDED},
         1},
    };
    for (const reader_case &tested : cases) {
        script input{tested.steps, 0, 0};
        EXPECT_EQ(read_all(&input), tested.keys) << tested.what;
        EXPECT_EQ(input.waits, tested.waits) << tested.what;
        // Shows that the reader got through the whole script and did not stop early with steps
        // left over.
        EXPECT_EQ(input.next, tested.steps.size()) << tested.what;
    }
}

// The key of a string comes at its end, so the flush after it leaves nothing
// of the string behind: what came after it is gone, what comes next is a key.
TEST(KeyReader, DiscardAfterAStringStartsAfresh) {
    // In the first script the cursor key shares a burst with the string, so the discard has
    // something to drop. In the others, a key given too early would leave the rest of the string
    // to be read as keys in place of the S.
    const std::vector<std::string> steps[] = {
        {"\x1b]11;rgb:0000/0000/0000\x07\x1b[A", "s", ""},
        joined(in_bursts(LONG_PASTE, 32), {"s", ""}),
        {"\x1bP>|", TIMEOUT, "s", ""},
    };
    for (const std::vector<std::string> &burst : steps) {
        script input{burst, 0, 0};
        platform::key_reader reader{};
        const platform::byte_source source{read_step, wait_step, ask_step, took_step, &input};
        EXPECT_EQ(next_input(&reader, &source), platform::KEY_OTHER) << burst[0];
        platform::discard_pending_bytes(&reader);
        EXPECT_EQ(next_input(&reader, &source), platform::KEY_S) << burst[0];
        EXPECT_EQ(next_input(&reader, &source), INPUT_ENDED) << burst[0];
    }
}

TEST(KeyReader, StaysEndedOnceTheInputHasEnded) {
    script input{{""}, 0, 0};
    platform::key_reader reader{};
    const platform::byte_source source{read_step, wait_step, ask_step, took_step, &input};
    EXPECT_EQ(next_input(&reader, &source), INPUT_ENDED);
    EXPECT_EQ(next_input(&reader, &source), INPUT_ENDED);
    EXPECT_EQ(input.next, 1u); // no second read after the end
}

TEST(KeyReader, DiscardDropsWhatWasReadButNotDecoded) {
    // Both cursor keys come in one read, so after the first the second is still held in the
    // reader. The S is a later step, not yet read, and so outlives the discard.
    script input{{"\x1b[A\x1b[B", "s", ""}, 0, 0};
    platform::key_reader reader{};
    const platform::byte_source source{read_step, wait_step, ask_step, took_step, &input};
    EXPECT_EQ(next_input(&reader, &source), platform::KEY_UP);
    platform::discard_pending_bytes(&reader);
    EXPECT_EQ(next_input(&reader, &source), platform::KEY_S);
}

// ---- a terminal that answers: its answer decides, not the clock ----

const std::string ATTRIBUTES = "\x1b[?1;2c";
// 35 bytes against the 7 of the short answer. Behind the 22 bytes of an unfinished sequence, it
// tests that both are kept apart.
const std::string XTERM_ATTRIBUTES = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

struct answered_case {
    const char *what;
    std::vector<std::string> steps; // after each unfinished start the reader asks
    std::vector<int> inputs;
    int asked;
    int took;
};

// An answer that arrives while a sequence is open shows that nothing more of it is coming, so the
// sequence is given first and ANSWER after it. A paste is the exception: ANSWER comes out at once,
// the paste stays open, and the reader asks again, hence asked 2 and took 1.
TEST(KeyReader, TheAnswerDecidesWhatIsUnfinished) {
    const answered_case cases[] = {
        {"a lone ESC", {"\x1b", ATTRIBUTES, ""}, {platform::KEY_ESCAPE, ANSWER, INPUT_ENDED}, 1, 1},
        {"a cursor key split after its ESC, however late its rest",
         {"\x1b", "[A", ATTRIBUTES, ""},
         {platform::KEY_UP, ANSWER, INPUT_ENDED},
         1,
         1},
        {"the rest of a key and the answer in one read",
         {"\x1b[1;", "5D" + ATTRIBUTES, ""},
         {platform::KEY_LEFT, ANSWER, INPUT_ENDED},
         1,
         1},
        {"a sequence the answer cuts short is no ESC",
         {"\x1b[1;", ATTRIBUTES, ""},
         {platform::KEY_OTHER, ANSWER, INPUT_ENDED},
         1,
         1},
        {"an answer split across reads",
         {"\x1b", "\x1b[?64;1;2;6;9;", "15;16;17;18;21;22;28c", ""},
         {platform::KEY_ESCAPE, ANSWER, INPUT_ENDED},
         1,
         1},
        {"a long answer behind a long sequence",
         {"\x1b[" + std::string(20, '1'), XTERM_ATTRIBUTES, ""},
         {platform::KEY_OTHER, ANSWER, INPUT_ENDED},
         1,
         1},
        {"keys typed after the answer",
         {"\x1b", ATTRIBUTES + "s \x1b[B", ""},
         {platform::KEY_ESCAPE, ANSWER, platform::KEY_S, platform::KEY_SPACE, platform::KEY_DOWN,
          INPUT_ENDED},
         1,
         1},
        {"whole keys ask nothing",
         {"s\x1b[A", ""},
         {platform::KEY_S, platform::KEY_UP, INPUT_ENDED},
         0,
         0},
        {"no answer in time: the clock decides",
         {"\x1b", TIMEOUT, ""},
         {platform::KEY_ESCAPE, INPUT_ENDED},
         1,
         0},
        {"a long string the answer finds open ends there",
         {"\x1bP" + std::string(40, 'x'), ATTRIBUTES, "s", ""},
         {platform::KEY_OTHER, ANSWER, platform::KEY_S, INPUT_ENDED},
         1,
         1},
        {"a paste goes on past the answer",
         {"\x1b[200~s ", ATTRIBUTES, "s\x1b[201~", "s", ""},
         {ANSWER, platform::KEY_OTHER, platform::KEY_S, INPUT_ENDED},
         2,
         1},
        {"an answer nobody asked for is a reply",
         {ATTRIBUTES + "s", ""},
         {ANSWER, platform::KEY_S, INPUT_ENDED},
         0,
         1},
    };
    for (const answered_case &tested : cases) {
        script input{tested.steps, 0, 0};
        // Has to be set before the first read, since ask_step looks at it each time the reader
        // asks.
        input.answers = true;
        EXPECT_EQ(read_all(&input), tested.inputs) << tested.what;
        EXPECT_EQ(input.asked, tested.asked) << tested.what;
        EXPECT_EQ(input.took, tested.took) << tested.what;
        EXPECT_EQ(input.next, tested.steps.size()) << tested.what;
    }
}

} // namespace

#include "reader/key_reader.hpp"

#ifndef _WIN32
#include "platform/descriptor_bytes_posix.hpp"
#endif

#include "../shared/case_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include <string>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

// What the reader gave, as one number per input for the tables: a key's
// code, or one of these.
constexpr int INPUT_ENDED = -1;
constexpr int ANSWER = -2;      // the device-attributes answer
constexpr int OTHER_REPLY = -3; // any other reply
constexpr int NO_KEY = -4;      // a release, a modifier alone
constexpr int SIGNAL_KEY = -5;  // an encoded Ctrl+C, Ctrl+\ or Ctrl+Z

int code_of(const decoder::terminal_input &input) {
    switch (input.kind) {
    case decoder::input_kind::key:
        return input.key;
    case decoder::input_kind::reply:
        return input.reply == decoder::terminal_reply::device_attributes ? ANSWER : OTHER_REPLY;
    case decoder::input_kind::signal:
        return SIGNAL_KEY;
    case decoder::input_kind::nothing:
        return NO_KEY;
    }
    return NO_KEY;
}

int next_input(reader::key_reader *reader, const reader::byte_source *source) {
    decoder::terminal_input input{};
    return reader::read_input(reader, source, &input) ? code_of(input) : INPUT_ENDED;
}

// A scripted input: each step is a burst of bytes, a wait that runs out
// (TIMEOUT), a wait that bytes end after some time (later(ms)), or the end of
// input ("").
const std::string TIMEOUT = "\xff-timeout";
const std::string LATER = "\xff-later:";

std::string later(int milliseconds) {
    return LATER + std::to_string(milliseconds);
}

struct script {
    std::vector<std::string> steps;
    std::size_t next;
    int waits;
    // A terminal that answers: how often it was asked. It answers where the
    // script says, and is never asked while an answer is owed.
    bool answers = false;
    int asked = 0;
    unsigned long long clock = 0;
    std::vector<int> waited; // how long each wait was asked to last
    int looks = 0;
    reader::terminal_exchange exchange{};
    int question_leaves_ms = 0;
    std::string answer_at_once; // the answer every question gets, where given
};

long read_step(void *context, unsigned char *into, std::size_t room) {
    script *input = static_cast<script *>(context);
    if (input->next == input->steps.size()) {
        return -1; // a failed read
    }
    std::string step = input->steps[input->next++];
    EXPECT_EQ(step.rfind("\xff-", 0), std::string::npos) << "read while the script expected a wait";
    if (step.size() > room) {
        // What does not fit is read next, as a terminal's bytes wait.
        input->steps.insert(input->steps.begin() + static_cast<long>(input->next),
                            step.substr(room));
        step.resize(room);
    }
    step.copy(reinterpret_cast<char *>(into), step.size());
    return static_cast<long>(step.size());
}

script scripted(std::vector<std::string> steps) {
    script input{};
    input.steps = std::move(steps);
    return input;
}

bool wait_step(void *context, int milliseconds) {
    script *input = static_cast<script *>(context);
    if (milliseconds == 0) {
        // A look that does not wait: the script's bytes come after waits. A
        // reader that only looks, again and again, spins.
        if (++input->looks > 100000) {
            ADD_FAILURE() << "the reader spins";
            throw std::runtime_error("spinning");
        }
        return false;
    }
    input->waited.push_back(milliseconds);
    ++input->waits;
    if (input->waits > 10000) {
        ADD_FAILURE() << "the reader waits without end";
        return false;
    }
    if (input->next < input->steps.size() && input->steps[input->next] == TIMEOUT) {
        ++input->next;
        input->clock += static_cast<unsigned long long>(milliseconds);
        return false;
    }
    if (input->next < input->steps.size() && input->steps[input->next].rfind(LATER, 0) == 0) {
        const int after = std::stoi(input->steps[input->next].substr(LATER.size()));
        if (after >= milliseconds) {
            // The bytes come after the wait has run out: still on their way.
            input->steps[input->next] = later(after - milliseconds);
            input->clock += static_cast<unsigned long long>(milliseconds);
            return false;
        }
        ++input->next;
        input->clock += static_cast<unsigned long long>(after);
    }
    return true;
}

bool ask_step(void *context) {
    script *input = static_cast<script *>(context);
    if (input->answers) {
        // Counted before it is written, and never a second one out.
        EXPECT_EQ(input->exchange.answers_owed, 1);
    }
    input->asked += input->answers ? 1 : 0;
    // The question takes its time to leave, on a slow line; a terminal that
    // answers at once does so after everything it sent before.
    input->clock += static_cast<unsigned long long>(input->question_leaves_ms);
    if (input->answers && !input->answer_at_once.empty()) {
        input->steps.insert(input->steps.begin() + static_cast<long>(input->next),
                            input->answer_at_once);
    }
    return input->answers;
}

unsigned long long clock_step(void *context) {
    return static_cast<script *>(context)->clock;
}

reader::byte_source source_of(script *input) {
    return {read_step, wait_step, ask_step, clock_step, input, &input->exchange};
}

// A reader on a terminal that has answered before, or on one that never has.
reader::key_reader reader_for(script *input) {
    input->exchange.answering = input->answers ? reader::ANSWERS : reader::ANSWERS_SILENT;
    return reader::key_reader{};
}

// Every input to the end; with FLUSHES, as the key wait reads: after each
// input the flush before the next wait, which drops what is waiting unless
// the reader keeps it.
std::vector<int> read_all(script *input, reader::key_reader *reader, bool flushes = false) {
    const reader::byte_source source = source_of(input);
    std::vector<int> keys;
    for (int key = 0; key != INPUT_ENDED;) {
        key = next_input(reader, &source);
        keys.push_back(key);
        if (flushes && !reader::keeps_waiting_input(reader)) {
            decoder::terminal_input dropped{};
            while (reader::read_waiting_input(reader, &source, &dropped)) {
            }
        }
    }
    return keys;
}

std::vector<int> read_all(script *input) {
    reader::key_reader reader = reader_for(input);
    return read_all(input, &reader);
}

struct reader_case {
    const char *name;
    std::vector<std::string> steps;
    std::vector<int> keys;
    int waits;
};

using case_table::PrintTo;

// Every key to the end of the script, with as many waits as it takes, and
// every step of the script used.
class KeyReaderCase : public testing::TestWithParam<reader_case> {};

TEST_P(KeyReaderCase, GivesTheKeys) {
    const reader_case &tested = GetParam();
    script input = scripted(tested.steps);
    EXPECT_EQ(read_all(&input), tested.keys);
    EXPECT_EQ(input.waits, tested.waits);
    EXPECT_EQ(input.next, input.steps.size());
}

const reader_case WAITS_ONLY_INSIDE_A_SEQUENCE_CASES[] = {
    {"EscAloneTheWaitRunsOut", {"\x1b", TIMEOUT, ""}, {decoder::KEY_ESCAPE, INPUT_ENDED}, 1},
    {"CursorKeySplitAfterEsc", {"\x1b", "[", "A", ""}, {decoder::KEY_UP, INPUT_ENDED}, 2},
    {"SequenceCutShortByTheWait", {"\x1b[", TIMEOUT, ""}, {decoder::KEY_OTHER, INPUT_ENDED}, 1},
    {"WholeKeysNeedNoWait",
     {"s \x1b[B", ""},
     {decoder::KEY_S, decoder::KEY_SPACE, decoder::KEY_DOWN, INPUT_ENDED},
     0},
    {"EscAtTheEndOfTheInput", {"s\x1b", ""}, {decoder::KEY_S, decoder::KEY_ESCAPE, INPUT_ENDED}, 1},
    {"AFailedReadEndsTheInput", {"s"}, {decoder::KEY_S, INPUT_ENDED}, 0},
    {"EmptyInput", {""}, {INPUT_ENDED}, 0},
};

INSTANTIATE_TEST_SUITE_P(WaitsOnlyInsideASequence, KeyReaderCase,
                         testing::ValuesIn(WAITS_ONLY_INSIDE_A_SEQUENCE_CASES),
                         case_table::case_name());

// Bursts of at most COUNT bytes each, as reads deliver a long input.
std::vector<std::string> in_bursts(const std::string &input, std::size_t count) {
    std::vector<std::string> bursts;
    for (std::size_t at = 0; at < input.size(); at += count) {
        bursts.push_back(input.substr(at, count));
    }
    return bursts;
}

std::vector<std::string> joined(std::vector<std::string> steps,
                                const std::vector<std::string> &more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const std::string LONG_REPLY = "\x1bP>|" + std::string(200, ' ') + "\x1b\\";
const std::string LONG_PASTE = "\x1b[200~" + std::string(100, 's') + "\x1b[A \x1b[201~";

// Strings and pastes are read to their end however many reads they take: one
// key, and the key after them intact.
const reader_case SKIPS_STRINGS_ACROSS_READS_CASES[] = {
    {"AReplyLongerThanTheBuffer",
     joined(in_bursts(LONG_REPLY, 32), {"s", ""}),
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     6},
    {"APasteLongerThanTheBufferOneByteARead",
     joined(in_bursts(LONG_PASTE, 1), {"s", ""}),
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     static_cast<int>(LONG_PASTE.size()) - 1},
    {"ADeviceAttributesReplyLongerThanTheBuffer",
     {"\x1b[?64;1;2;6;9;15;16;17;18;21;", "22;", "28c", ""},
     {ANSWER, INPUT_ENDED},
     2},
    {"StSplitAfterItsEsc",
     {"\x1b]0;x\x1b", "\\s", ""},
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     1},
    {"APastesEndSplit",
     {"\x1b[200~s \x1b[20", "1~s", ""},
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     1},
    // A terminal writes its strings whole: one the clock ends was the
    // Alt key of its introducer (Alt+], Alt+Shift+P), and keys after it.
    {"AStringCutByTheWaitTheRestOfItsStTooLate",
     {"\x1b]0;x", "\x1b", TIMEOUT, "\\", ""},
     {decoder::KEY_OTHER, decoder::KEY_0, decoder::KEY_OTHER, decoder::KEY_A + ('X' - 'A'),
      decoder::KEY_OTHER, INPUT_ENDED},
     3},
    {"AStringWhoseEndNeverComes",
     {"\x1bP>|", TIMEOUT, "s", ""},
     {decoder::KEY_A + ('P' - 'A'), decoder::KEY_OTHER, decoder::KEY_OTHER, decoder::KEY_S,
      INPUT_ENDED},
     1},
    {"APasteTheInputEndsInside", {"\x1b[200~s s", ""}, {decoder::KEY_OTHER, INPUT_ENDED}, 1},
};

INSTANTIATE_TEST_SUITE_P(SkipsStringsAcrossReads, KeyReaderCase,
                         testing::ValuesIn(SKIPS_STRINGS_ACROSS_READS_CASES),
                         case_table::case_name());

// The key of a string comes at its end, so the flush after it leaves nothing
// of the string behind: what came after it is gone, what comes next is a key.
struct discard_case {
    const char *name;
    std::vector<std::string> steps;
};

const discard_case DISCARD_CASES[] = {
    {"ColourReplyThenAKey", {"\x1b]11;rgb:0000/0000/0000\x07\x1b[A", "s", ""}},
    {"LongPasteInBursts", joined(in_bursts(LONG_PASTE, 32), {"s", ""})},
    {"StringTheClockEnds", {"\x1bP" + std::string(40, '>'), TIMEOUT, "s", ""}},
};

class DiscardAfterAString : public testing::TestWithParam<discard_case> {};

TEST_P(DiscardAfterAString, StartsAfresh) {
    script input = scripted(GetParam().steps);
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    EXPECT_EQ(next_input(&reader, &source), decoder::KEY_OTHER);
    reader::discard_pending_bytes(&reader);
    EXPECT_EQ(next_input(&reader, &source), decoder::KEY_S);
    EXPECT_EQ(next_input(&reader, &source), INPUT_ENDED);
}

INSTANTIATE_TEST_SUITE_P(KeyReader, DiscardAfterAString, testing::ValuesIn(DISCARD_CASES),
                         case_table::case_name());

TEST(KeyReader, StaysEndedOnceTheInputHasEnded) {
    script input = scripted({""});
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    EXPECT_EQ(next_input(&reader, &source), INPUT_ENDED);
    EXPECT_EQ(next_input(&reader, &source), INPUT_ENDED);
    EXPECT_EQ(input.next, 1u); // no second read after the end
}

TEST(KeyReader, DiscardDropsWhatWasReadButNotDecoded) {
    script input = scripted({"\x1b[A\x1b[B", "s", ""});
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    EXPECT_EQ(next_input(&reader, &source), decoder::KEY_UP);
    reader::discard_pending_bytes(&reader);
    EXPECT_EQ(next_input(&reader, &source), decoder::KEY_S);
}

// ---- a terminal that answers: its answer decides, not the clock ----

const std::string ATTRIBUTES = "\x1b[?1;2c";
const std::string XTERM_ATTRIBUTES = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

struct answered_case {
    const char *name;
    std::vector<std::string> steps; // after each unfinished start the reader asks
    std::vector<int> inputs;
    int asked;
    std::vector<int> waited = {}; // checked where given
};

class KeyReaderAnswered : public testing::TestWithParam<answered_case> {};

TEST_P(KeyReaderAnswered, GivesTheInputs) {
    const answered_case &tested = GetParam();
    script input = scripted(tested.steps);
    input.answers = true;
    reader::key_reader reader = reader_for(&input);
    EXPECT_EQ(read_all(&input, &reader), tested.inputs);
    EXPECT_EQ(input.asked, tested.asked);
    EXPECT_EQ(input.next, input.steps.size());
    // Every question answered or over: none still waited for.
    EXPECT_FALSE(reader.fence.asked);
    if (!tested.waited.empty()) {
        EXPECT_EQ(input.waited, tested.waited);
    }
}

const answered_case DECIDED_BY_THE_ANSWER_CASES[] = {
    {"ALoneEsc", {"\x1b", ATTRIBUTES, ""}, {decoder::KEY_ESCAPE, ANSWER, INPUT_ENDED}, 1},
    {"ACursorKeySplitAfterItsEscHoweverLateItsRest",
     {"\x1b", "[A", ATTRIBUTES, ""},
     {decoder::KEY_UP, ANSWER, INPUT_ENDED},
     1},
    {"TheRestOfAKeyAndTheAnswerInOneRead",
     {"\x1b[1;", "5D" + ATTRIBUTES, ""},
     {decoder::KEY_LEFT, ANSWER, INPUT_ENDED},
     1},
    {"ASequenceTheAnswerCutsShortIsNoEsc",
     {"\x1b[1;", ATTRIBUTES, ""},
     {decoder::KEY_OTHER, ANSWER, INPUT_ENDED},
     1},
    {"AnAnswerSplitAcrossReads",
     {"\x1b", "\x1b[?64;1;2;6;9;", "15;16;17;18;21;22;28c", ""},
     {decoder::KEY_ESCAPE, ANSWER, INPUT_ENDED},
     1},
    {"ALongAnswerBehindALongSequence",
     {"\x1b[" + std::string(20, '1'), XTERM_ATTRIBUTES, ""},
     {decoder::KEY_OTHER, ANSWER, INPUT_ENDED},
     1},
    {"KeysTypedAfterTheAnswer",
     {"\x1b", ATTRIBUTES + "s \x1b[B", ""},
     {decoder::KEY_ESCAPE, ANSWER, decoder::KEY_S, decoder::KEY_SPACE, decoder::KEY_DOWN,
      INPUT_ENDED},
     1},
    {"WholeKeysAskNothing", {"s\x1b[A", ""}, {decoder::KEY_S, decoder::KEY_UP, INPUT_ENDED}, 0},
    {"ALongStringTheAnswerFindsOpenEndsThere",
     {"\x1bP" + std::string(40, 'x'), ATTRIBUTES, "s", ""},
     {decoder::KEY_OTHER, ANSWER, decoder::KEY_S, INPUT_ENDED},
     1},
    {"AnswerTextInsideAPasteIsPastedText",
     {"\x1b[200~s ", ATTRIBUTES, "s\x1b[201~", "s", ""},
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     0},
    {"AnAnswerNobodyAskedForIsAReply",
     {ATTRIBUTES + "s", ""},
     {ANSWER, decoder::KEY_S, INPUT_ENDED},
     0},
};

INSTANTIATE_TEST_SUITE_P(TheAnswerDecidesWhatIsUnfinished, KeyReaderAnswered,
                         testing::ValuesIn(DECIDED_BY_THE_ANSWER_CASES), case_table::case_name());

// Whatever form the answer takes, it ends the question: the next Esc asks
// again and is decided by the next answer, never left waiting for good.
struct answer_form {
    const char *name;
    std::string bytes;
};

const answer_form ANSWER_FORMS[] = {
    {"EightBit", "\x9b?6c"}, // as xterm after S8C1T
    {"Secondary", "\x1b[>0;276;0c"},
    {"NoMarker", "\x1b[6c"},
    {"SubParameters", "\x1b[?62:1;22c"},
    {"LongerThanTheBuffer", "\x1b[?" + std::string(120, '1') + "c"},
};

class AnswerForm : public testing::TestWithParam<answer_form> {};

TEST_P(AnswerForm, EndsTheQuestion) {
    const std::string &form = GetParam().bytes;
    std::vector<std::string> steps = {"\x1b"};
    for (std::size_t at = 0; at < form.size(); at += 32) {
        steps.push_back(form.substr(at, 32));
    }
    steps.insert(steps.end(), {"\x1b", ATTRIBUTES, ""});
    script input = scripted(steps);
    input.answers = true;
    reader::key_reader reader = reader_for(&input);
    EXPECT_EQ(
        read_all(&input, &reader),
        (std::vector<int>{decoder::KEY_ESCAPE, ANSWER, decoder::KEY_ESCAPE, ANSWER, INPUT_ENDED}));
    EXPECT_EQ(input.asked, 2);
    EXPECT_FALSE(reader.fence.asked);
}

INSTANTIATE_TEST_SUITE_P(KeyReader, AnswerForm, testing::ValuesIn(ANSWER_FORMS),
                         case_table::case_name());

// No state without a way out: an answer lost, late, or never coming.
const answered_case UNANSWERED_CASES[] = {
    {"AnAnswerLostTheTerminalIsSilentFromThenOn",
     {"\x1b", TIMEOUT, "\x1b", TIMEOUT, ""},
     {decoder::KEY_ESCAPE, decoder::KEY_ESCAPE, INPUT_ENDED},
     1,
     {reader::ANSWER_WAIT_MS, reader::ESCAPE_WAIT_MS}},
    {"ALateAnswerTheTerminalAnswersAgain",
     {"\x1b", TIMEOUT, ATTRIBUTES, "\x1b", ATTRIBUTES, ""},
     {decoder::KEY_ESCAPE, ANSWER, decoder::KEY_ESCAPE, ANSWER, INPUT_ENDED},
     2},
    {"ALateAnswerWhoseEscComesAloneTheRestWithinTheClockIsNoEsc",
     {"\x1b", TIMEOUT, "\x1b", "[?6c", ""},
     {decoder::KEY_ESCAPE, ANSWER, INPUT_ENDED},
     1},
    {"AnAnswerPastedWhereNoneWillCome",
     {ATTRIBUTES, "\x1b", TIMEOUT, "\x1b", TIMEOUT, ""},
     {ANSWER, decoder::KEY_ESCAPE, decoder::KEY_ESCAPE, INPUT_ENDED},
     1,
     {reader::ANSWER_WAIT_MS, reader::ESCAPE_WAIT_MS}},
    {"AKeySplitBehindALostAnswerOneWaitForTheAnswerNotTheClockAfterIt",
     {"\x1b[1;", TIMEOUT, "s", ""},
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     1,
     {reader::ANSWER_WAIT_MS}},
    {"APasteWhoseEndNeverComesAsksNothingAndIsOverABoundAfterItsLastByte",
     {"\x1b[200~ssss", ATTRIBUTES, TIMEOUT, "s", ""},
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     0,
     {reader::ANSWER_WAIT_MS, reader::ANSWER_WAIT_MS}},
    {"NothingIsAskedInsideAPasteHoweverManyReadsItTakes",
     {"\x1b[200~s", ATTRIBUTES, "ss", ATTRIBUTES, "s\x1b[201~s", ""},
     {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     0},
};

INSTANTIATE_TEST_SUITE_P(AQuestionNotAnsweredInTimeIsOver, KeyReaderAnswered,
                         testing::ValuesIn(UNANSWERED_CASES), case_table::case_name());

// The start-up question waits for nothing: keys typed meanwhile are read at
// once; an unfinished one waits for the answer, which comes late.
TEST(KeyReader, KeysBeforeTheStartUpAnswerAreRead) {
    script input =
        scripted({"s\x1b[A", "\x1b", later(600), "\x1b[?2004;2$y" + ATTRIBUTES, "s", ""});
    input.answers = true;
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    ASSERT_TRUE(reader::ask_terminal(&reader, &source));
    EXPECT_EQ(read_all(&input, &reader),
              (std::vector<int>{decoder::KEY_S, decoder::KEY_UP, decoder::KEY_ESCAPE, OTHER_REPLY,
                                ANSWER, decoder::KEY_S, INPUT_ENDED}));
    EXPECT_EQ(input.exchange.answers_owed, 0);
    EXPECT_EQ(input.exchange.answering, reader::ANSWERS);
    EXPECT_EQ(input.exchange.paste_found, reader::PASTE_WAS_RESET);
}

// Pastes and strings of any length, in reads that fill the buffer, on a
// terminal that answers and on one that never does.
struct terminal_kind {
    const char *name;
    bool answers;
};

const terminal_kind TERMINAL_KINDS[] = {{"SilentTerminal", false}, {"AnsweringTerminal", true}};

class LongPaste : public testing::TestWithParam<terminal_kind> {};

TEST_P(LongPaste, IsSkippedWhole) {
    const bool answers = GetParam().answers;
    const std::string paste = "\x1b[200~" + std::string(5000, 's') + "\x1b[A \x1b[201~";
    std::vector<std::string> steps = in_bursts(paste, 96);
    if (answers) {
        steps.push_back(ATTRIBUTES);
    }
    steps.insert(steps.end(), {"s", ""});
    script input = scripted(steps);
    input.answers = answers;
    std::vector<int> expected = {decoder::KEY_OTHER};
    if (answers) {
        expected.push_back(ANSWER);
    }
    expected.insert(expected.end(), {decoder::KEY_S, INPUT_ENDED});
    EXPECT_EQ(read_all(&input), expected);
    EXPECT_LE(input.asked, 1);
}

INSTANTIATE_TEST_SUITE_P(KeyReader, LongPaste, testing::ValuesIn(TERMINAL_KINDS),
                         case_table::case_name());

constexpr int KEY_P = decoder::KEY_A + ('P' - 'A');
constexpr int KEY_X = decoder::KEY_A + ('X' - 'A');

// On a terminal that never answers the clock decides, counted from the last byte:
// an open string it ends was the Alt key of its introducer.
const reader_case ALT_KEY_CASES[] = {
    {"AltShiftPThenKeys", {"\x1bPs", TIMEOUT, ""}, {KEY_P, decoder::KEY_S, INPUT_ENDED}, 1},
    {"AltRightBracketThenKeys",
     {"\x1b] s", TIMEOUT, ""},
     {decoder::KEY_OTHER, decoder::KEY_SPACE, decoder::KEY_S, INPUT_ENDED},
     1},
    {"AltShiftX", {"\x1bX", TIMEOUT, ""}, {KEY_X, INPUT_ENDED}, 1},
    {"AltUnderscoreAndAltCaret",
     {"\x1b_", TIMEOUT, "\x1b^", TIMEOUT, ""},
     {decoder::KEY_OTHER, decoder::KEY_OTHER, INPUT_ENDED},
     2},
    {"AltShiftPThenEsc30MsLater",
     {"\x1bP", later(30), "\x1b", TIMEOUT, ""},
     {KEY_P, decoder::KEY_ESCAPE, INPUT_ENDED},
     3},
};

INSTANTIATE_TEST_SUITE_P(TheClockEndsAStringAsAnAltKey, KeyReaderCase,
                         testing::ValuesIn(ALT_KEY_CASES), case_table::case_name());

TEST(KeyReader, TheClockRestartsAtEachByte) {
    // The byte that ended a wait after 30 ms starts the clock again: it is the
    // gap since the last byte.
    script input = scripted({"\x1b", later(30), "[", TIMEOUT, ""});
    EXPECT_EQ(read_all(&input), (std::vector<int>{decoder::KEY_OTHER, INPUT_ENDED}));
    EXPECT_EQ(input.waited, (std::vector<int>{reader::ESCAPE_WAIT_MS, reader::ESCAPE_WAIT_MS}));
}

// ---- slow lines, pastes with gaps, and the flush between waits ----

// A line at 300 baud brings a byte every 33 ms.
constexpr int BYTE_AT_300_BAUD_MS = 33;

struct line_case {
    const char *name;
    std::vector<std::string> steps;
    std::vector<int> inputs;
    bool answers = false; // a terminal that answers, else one that never does
    std::string answer_at_once = {};
    int question_leaves_ms = 0;
    int asked = 0;
    std::vector<int> waited = {}; // checked where given
};

using case_table::PrintTo;

class KeyReaderLine : public testing::TestWithParam<line_case> {};

TEST_P(KeyReaderLine, ReadsEveryKeyAsTyped) {
    const line_case &tested = GetParam();
    script input = scripted(tested.steps);
    input.answers = tested.answers;
    input.answer_at_once = tested.answer_at_once;
    input.question_leaves_ms = tested.question_leaves_ms;
    reader::key_reader reader = reader_for(&input);
    EXPECT_EQ(read_all(&input, &reader, true), tested.inputs);
    EXPECT_EQ(input.asked, tested.asked);
    EXPECT_EQ(input.next, input.steps.size());
    if (!tested.waited.empty()) {
        EXPECT_EQ(input.waited, tested.waited);
    }
}

std::vector<std::string> at_300_baud(const std::string &bytes) {
    std::vector<std::string> steps;
    for (const char byte : bytes) {
        if (!steps.empty()) {
            steps.push_back(later(BYTE_AT_300_BAUD_MS));
        }
        steps.emplace_back(1, byte);
    }
    return steps;
}

const line_case LINE_CASES[] = {
    // The clock is the gap since the last byte, not the time since the ESC.
    {.name = "CursorKeyAt300Baud",
     .steps = joined(at_300_baud("\x1b[1;5D"), {""}),
     .inputs = {decoder::KEY_LEFT, INPUT_ENDED}},
    {.name = "PasteStartAt300Baud",
     .steps = joined(at_300_baud("\x1b[200~s \x1b[201~"), {"s", ""}),
     .inputs = {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED}},
    {.name = "AltKeyAfterTheLastByteOfAString",
     .steps = {"\x1bP", later(60), "s", later(60), "s", TIMEOUT, ""},
     .inputs = {KEY_P, decoder::KEY_S, decoder::KEY_S, INPUT_ENDED},
     .waited = {reader::ESCAPE_WAIT_MS, reader::ESCAPE_WAIT_MS, reader::ESCAPE_WAIT_MS}},
    // The answer is waited for from when the question has left, however long
    // the output ahead of it takes on the line.
    {.name = "AnswerBoundFromWhenTheQuestionLeft",
     .steps = {"\x1b", later(500), "[", later(400), "A" + ATTRIBUTES, ""},
     .inputs = {decoder::KEY_UP, ANSWER, INPUT_ENDED},
     .answers = true,
     .question_leaves_ms = 2600,
     .asked = 1,
     .waited = {reader::ANSWER_WAIT_MS, reader::ANSWER_WAIT_MS - 500}},
    // Only its end ends a paste, however long its gaps; the terminal is not
    // asked inside one, so that nothing in it is taken for the answer.
    {.name = "PasteWithAGapOnASilentTerminal",
     .steps = {"\x1b[200~abc", later(300), " s\x1b[D\x1b[201~", "s", ""},
     .inputs = {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED}},
    {.name = "PasteWithAGapOnAnAnsweringTerminal",
     .steps = {"\x1b[200~abc", later(300), " s\x1b[D\x1b[201~", "s", ""},
     .inputs = {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     .answers = true,
     .answer_at_once = ATTRIBUTES},
    {.name = "PasteWhoseEndNeverComes",
     .steps = {"\x1b[200~ss", TIMEOUT, "s", ""},
     .inputs = {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     .waited = {reader::ANSWER_WAIT_MS}},
    {.name = "PasteWhoseEndNeverComesOnAnAnsweringTerminal",
     .steps = {"\x1b[200~ss", later(900), "s", TIMEOUT, "s", ""},
     .inputs = {decoder::KEY_OTHER, decoder::KEY_S, INPUT_ENDED},
     .answers = true,
     .answer_at_once = ATTRIBUTES,
     .waited = {reader::ANSWER_WAIT_MS, reader::ANSWER_WAIT_MS}},
    // A key that decided a broken character came while the program waited:
    // the flush before the next wait keeps it.
    {.name = "KeyAfterALatin1Byte",
     .steps = {"\xe9", later(50), "\x1b[D", ""},
     .inputs = {decoder::KEY_OTHER, decoder::KEY_LEFT, INPUT_ENDED}},
    {.name = "KeyAfterACutCharacterWhereAnswersAreLate",
     .steps = {"\xe2\x82", later(50), "\x1b[D", ""},
     .inputs = {decoder::KEY_OTHER, decoder::KEY_LEFT, INPUT_ENDED},
     .answers = true,
     .asked = 1},
    {.name = "KeysInOneReadWithAnEarlierKeyAreDropped",
     .steps = {"s\x1b[A", ""},
     .inputs = {decoder::KEY_S, INPUT_ENDED}},
};

INSTANTIATE_TEST_SUITE_P(KeyReader, KeyReaderLine, testing::ValuesIn(LINE_CASES),
                         case_table::case_name());

// A late answer that comes slowly, a byte at a time, is still read whole:
// the terminal answers after all, and its answer is never keys.
TEST(KeyReader, ALateAnswerReadWholeShowsTheTerminalAnswers) {
    script input = scripted(joined({"\x1b", TIMEOUT}, joined(at_300_baud(ATTRIBUTES), {""})));
    input.answers = true;
    reader::key_reader reader = reader_for(&input);
    EXPECT_EQ(read_all(&input, &reader),
              (std::vector<int>{decoder::KEY_ESCAPE, ANSWER, INPUT_ENDED}));
    EXPECT_EQ(input.exchange.answering, reader::ANSWERS);
    EXPECT_EQ(input.exchange.answers_owed, 0);
}

// An Esc that the answers decided ends the run at once: the paste mode report
// left behind it is still taken note of on the way out.
TEST(KeyReader, ReportsLeftBehindAreNotedOnTheWayOut) {
    script input = scripted({"\x1b", "\x1b[?2004;1$y" + ATTRIBUTES, ""});
    input.answers = true;
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    ASSERT_TRUE(reader::ask_terminal(&reader, &source));
    EXPECT_EQ(next_input(&reader, &source), decoder::KEY_ESCAPE);
    EXPECT_EQ(input.exchange.paste_found, reader::PASTE_NOT_REPORTED);
    reader::note_pending_reports(&reader, &source);
    EXPECT_EQ(input.exchange.paste_found, reader::PASTE_WAS_SET);
    EXPECT_EQ(input.exchange.answers_owed, 0);
}

// On a terminal asked at start-up that has not answered yet, a paste holding
// the answer's text is a paste: the question is still owed.
TEST(KeyReader, AnswerTextInsideAPasteIsPasteText) {
    script input = scripted({"\x1b[200~" + ATTRIBUTES + " \x1b[201~", ""});
    input.answers = true;
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    ASSERT_TRUE(reader::ask_terminal(&reader, &source));
    EXPECT_EQ(read_all(&input, &reader), (std::vector<int>{decoder::KEY_OTHER, INPUT_ENDED}));
    EXPECT_EQ(input.exchange.answers_owed, 1);
    EXPECT_NE(input.exchange.answering, reader::ANSWERS);
    EXPECT_EQ(reader::decoding_of(&input.exchange).inside, decoder::sequence_kind::none);
}

// The way out waits for an owed answer until the bound after the question
// has left: once it has, from then; while it is still leaving, from when the
// way out begins.
TEST(TerminalExchange, TheWayOutWaitsFromWhenTheQuestionLeft) {
    script input = scripted({});
    input.answers = true;
    input.question_leaves_ms = 2600;
    reader::key_reader reader{};
    const reader::byte_source source = source_of(&input);
    ASSERT_TRUE(reader::ask_terminal(&reader, &source));
    EXPECT_EQ(reader::owed_answer_wait(&input.exchange, 2600 + 400), reader::ANSWER_WAIT_MS - 400);

    reader::terminal_exchange leaving{};
    reader::note_question(&leaving, 0);
    reader::note_way_out(&leaving, 5000);
    EXPECT_EQ(reader::owed_answer_wait(&leaving, 5000 + 400), reader::ANSWER_WAIT_MS - 400);
    reader::note_question_left(&leaving, 6000);
    reader::note_way_out(&leaving, 6500);
    EXPECT_EQ(reader::owed_answer_wait(&leaving, 6500), reader::ANSWER_WAIT_MS - 500);
}

// Bracketed paste goes back as the terminal reported it, and off where it
// did not say: a shell has it off while a command runs.
struct paste_case {
    const char *name;
    reader::paste_report found;
    bool answered;
    bool ours;
};

const paste_case PASTE_CASES[] = {
    {"ReportedOff", reader::PASTE_WAS_RESET, true, true},
    {"ReportedOn", reader::PASTE_WAS_SET, true, false},
    {"NoSuchMode", reader::PASTE_MODE_UNKNOWN, true, false},
    {"AnsweredWithoutTheMode", reader::PASTE_NOT_REPORTED, true, true},
    {"NeverAnswered", reader::PASTE_NOT_REPORTED, false, true},
};

class PasteMode : public testing::TestWithParam<paste_case> {};

TEST_P(PasteMode, IsPutBackAsReported) {
    const paste_case &tested = GetParam();
    reader::terminal_exchange exchange{};
    exchange.paste_found = tested.found;
    exchange.answering = tested.answered ? reader::ANSWERS : reader::ANSWERS_UNKNOWN;
    EXPECT_FALSE(reader::paste_mode_ours(&exchange)) << "not switched on by the run";
    reader::note_paste_switched(&exchange);
    EXPECT_EQ(reader::paste_mode_ours(&exchange), tested.ours);
}

INSTANTIATE_TEST_SUITE_P(TerminalExchange, PasteMode, testing::ValuesIn(PASTE_CASES),
                         case_table::case_name());

#ifndef _WIN32
void ignore_signal(int) {}

// The wait for a terminal's bytes lasts its time however many signals come
// meanwhile (SIGCONT every 10 ms, as a job control loop may send): none
// starts it again. The figures are the clock's 100 ms and room for a loaded
// machine; a wait started again by each of the 50 signals would last 600 ms.
TEST(DescriptorWait, SignalsDoNotStartTheWaitAgain) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGCONT, &action, &previous), 0);
    const pthread_t waiting = pthread_self();
    std::thread signals([waiting] {
        for (int count = 0; count < 50; ++count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pthread_kill(waiting, SIGCONT);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    const int count = platform::wait_readable(pipe_ends[0], 100);
    const auto took = std::chrono::steady_clock::now() - started;
    signals.join();
    sigaction(SIGCONT, &previous, nullptr);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    EXPECT_EQ(count, 0);
    EXPECT_GE(took, std::chrono::milliseconds(95));
    EXPECT_LT(took, std::chrono::milliseconds(400));
}
#endif

} // namespace

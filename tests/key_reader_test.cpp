#include "platform/key_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::INPUT_ENDED;

// A scripted input: each step is a burst of bytes, a wait that runs out
// (TIMEOUT), or the end of input ("" ).
const std::string TIMEOUT = "\xff-timeout";

struct script {
    std::vector<std::string> steps;
    std::size_t next;
    int waits;
};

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

bool wait_step(void *context, int milliseconds) {
    script *input = static_cast<script *>(context);
    EXPECT_EQ(milliseconds, platform::ESCAPE_WAIT_MS);
    ++input->waits;
    if (input->next < input->steps.size() && input->steps[input->next] == TIMEOUT) {
        ++input->next;
        return false;
    }
    return true;
}

std::vector<int> read_all(script *input) {
    platform::key_reader reader{};
    const platform::byte_source source{read_step, wait_step, input};
    std::vector<int> keys;
    for (int key = 0; key != INPUT_ENDED;) {
        key = platform::read_key(&reader, &source);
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

TEST(KeyReader, StaysEndedOnceTheInputHasEnded) {
    script input{{""}, 0, 0};
    platform::key_reader reader{};
    const platform::byte_source source{read_step, wait_step, &input};
    EXPECT_EQ(platform::read_key(&reader, &source), INPUT_ENDED);
    EXPECT_EQ(platform::read_key(&reader, &source), INPUT_ENDED);
    EXPECT_EQ(input.next, 1u); // no second read after the end
}

TEST(KeyReader, DiscardDropsWhatWasReadButNotDecoded) {
    script input{{"\x1b[A\x1b[B", "s", ""}, 0, 0};
    platform::key_reader reader{};
    const platform::byte_source source{read_step, wait_step, &input};
    EXPECT_EQ(platform::read_key(&reader, &source), platform::KEY_UP);
    platform::discard_pending_bytes(&reader);
    EXPECT_EQ(platform::read_key(&reader, &source), platform::KEY_S);
}

} // namespace

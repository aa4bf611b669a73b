// The flush while a terminal's answer may still come: it drops what is
// waiting, as a flush does, but reads a reply that has begun arriving to its
// end, so that its second half is never taken for keys.

#include "platform/keyboard_protocol_posix.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::INPUT_ENDED;

// When a burst of bytes is there: already waiting, or arriving within the
// next wait that has a time (not in a look that does not wait). A wait that
// runs out takes the place of a burst.
enum class arrival { waiting, within_a_wait, wait_runs_out };

struct burst {
    std::string bytes;
    arrival when;
};

struct terminal_input {
    std::vector<burst> bursts;
    std::size_t next = 0;
};

long read_burst(void *context, unsigned char *into, std::size_t room) {
    terminal_input *input = static_cast<terminal_input *>(context);
    if (input->next == input->bursts.size() ||
        input->bursts[input->next].when == arrival::wait_runs_out) {
        ADD_FAILURE() << "a read that would block";
        return -1;
    }
    const std::string &bytes = input->bursts[input->next++].bytes;
    EXPECT_LE(bytes.size(), room);
    bytes.copy(reinterpret_cast<char *>(into), bytes.size());
    return static_cast<long>(bytes.size());
}

bool wait_burst(void *context, int milliseconds) {
    terminal_input *input = static_cast<terminal_input *>(context);
    if (input->next == input->bursts.size()) {
        return false;
    }
    switch (input->bursts[input->next].when) {
    case arrival::waiting:
        return true;
    case arrival::within_a_wait:
        return milliseconds > 0;
    case arrival::wait_runs_out:
        input->next += milliseconds > 0 ? 1 : 0;
        return false;
    }
    return false;
}

struct skip_case {
    const char *what;
    std::vector<burst> bursts; // the first holds the key read before the flush
    int key_after;             // the first key read after it
};

const skip_case SKIP_CASES[] = {
    {"a reply cut in two is read to its end",
     {{"s\x1b[?1;", arrival::waiting},
      {"2c", arrival::within_a_wait},
      {"s", arrival::within_a_wait}},
     platform::KEY_S},
    {"keys waiting are dropped",
     {{"s", arrival::waiting}, {" \x1b[A", arrival::waiting}, {"\x1b[B", arrival::within_a_wait}},
     platform::KEY_DOWN},
    {"a lone ESC waiting is dropped, not kept for the next read",
     {{"s", arrival::waiting},
      {"\x1b", arrival::waiting},
      {"", arrival::wait_runs_out},
      {"\x1b[B", arrival::within_a_wait}},
     platform::KEY_DOWN},
    {"nothing waiting: nothing is read",
     {{"s", arrival::waiting}, {"\x1b[A", arrival::within_a_wait}},
     platform::KEY_UP},
    {"the end of input found while dropping stays the end",
     {{"s", arrival::waiting}, {"", arrival::waiting}},
     INPUT_ENDED},
};

TEST(SkipWaitingKeys, DropsWhatIsThereAndFinishesABegunReply) {
    for (const skip_case &tested : SKIP_CASES) {
        terminal_input input{tested.bursts};
        platform::key_reader reader{};
        const platform::byte_source source{read_burst, wait_burst, &input};
        ASSERT_EQ(platform::read_key(&reader, &source), platform::KEY_S) << tested.what;
        platform::skip_waiting_keys(&reader, &source);
        EXPECT_EQ(platform::read_key(&reader, &source), tested.key_after) << tested.what;
    }
}

} // namespace

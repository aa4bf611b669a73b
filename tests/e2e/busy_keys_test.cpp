// What the player sees of the program's timing on a terminal: keys typed while
// it is busy are dropped, and a lone Esc quits after a short wait.

#include "decoder/key_decoder.hpp"
#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/pty_session.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <tuple>

namespace {

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using e2e::TerminalRun;
using harness::terminal_answers;

std::string repeated(const std::string &key, std::size_t at_least_bytes) {
    std::string keys;
    while (keys.size() < at_least_bytes) {
        keys += key;
    }
    return keys;
}

// ---- a burst typed at once: its first key is sent, the rest is dropped ----

struct burst_case {
    const char *name;
    std::string burst; // its first key is S
};

// The program reads up to LONGEST_SEQUENCE bytes at a time: what follows the
// first key is either already read (and must be forgotten) or still in the
// terminal's queue (and must be discarded there).
const burst_case BURST_CASES[] = {
    {"AllInOneRead", "s\x1b[A\x1b[B\x1b[D\x1b[C "},
    {"RestInTheTerminal",
     "s" + std::string(decoder::LONGEST_SEQUENCE - 1, 'x') + repeated("\x1b[A ", 16)},
    {"ManyReadsLong", "s" + repeated("\x1b[B", 4 * decoder::LONGEST_SEQUENCE)},
};

// What waits is read, decoded and dropped on every kind of terminal, but a
// terminal that answers finishes a key cut at the end of what waits by its
// answer, and one that does not by the clock: each kind is a case.
struct answering_terminal {
    const char *name;
    terminal_answers answers;
};

const answering_terminal TERMINALS[] = {
    {"Silent", terminal_answers::nothing},
    {"DeviceAttributes", terminal_answers::device_attributes},
    {"EveryQuestion", terminal_answers::every_question},
};

using burst_on_terminal = std::tuple<burst_case, std::size_t>;

void PrintTo(const burst_on_terminal &c, std::ostream *out) {
    *out << std::get<0>(c).name << " on " << TERMINALS[std::get<1>(c)].name;
}

class Burst : public TerminalRun, public testing::WithParamInterface<burst_on_terminal> {};

TEST_P(Burst, SendsItsFirstKeyOnlyAndTheNextKeyStillWorks) {
    SKIP_UNDER_A_LAUNCHER(e2e::READ_SIZES);
    const auto &[burst, terminal] = GetParam();
    answers = TERMINALS[terminal].answers;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(type_and_settle(burst.burst));
    ASSERT_NO_FATAL_FAILURE(type_and_settle(" "));
    quit_and_expect_status_one();
    EXPECT_EQ(received(), (datagrams{"gTs", "gTm", "gTq"}));
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Terminal, Burst,
                         testing::Combine(testing::ValuesIn(BURST_CASES),
                                          testing::Range(std::size_t{0}, std::size(TERMINALS))),
                         [](const testing::TestParamInfo<burst_on_terminal> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    TERMINALS[std::get<1>(info.param)].name;
                         });

// ---- a lone Esc ----

TEST_F(TerminalRun, LoneEscQuitsSoonAfterItsWait) {
    SKIP_UNDER_A_LAUNCHER(e2e::READ_SIZES);
    // On a terminal that never answers, quitting takes a tenth of a second
    // longer than other keys (the README's figure). The bound is that figure
    // with room for a loaded machine, written as a number and not taken from
    // the program's own constant: a wait grown past it fails here.
    constexpr auto QUIT_WITHIN = std::chrono::milliseconds(300);
    ASSERT_NO_FATAL_FAILURE(start());
    // Within the first second a lone ESC may still be the start of the
    // start-up answer on a slow link, and waits for it (the README says so).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::chrono::steady_clock::time_point typed_at;
    harness::type_bytes_timed(&session, "\x1b", &typed_at);
    const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    const auto took = std::chrono::steady_clock::now() - typed_at;
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_LT(took, QUIT_WITHIN)
        << "ended after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms";
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_mode_as_before();
}

} // namespace

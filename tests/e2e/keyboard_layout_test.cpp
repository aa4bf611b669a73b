// The S key on non-Latin keyboard layouts, from a pipe and on a terminal: the
// character the layout puts on the S key starts the game, the characters of
// other keys send nothing, and the keyboard protocol's base-layout key
// decides where the terminal reports one.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using e2e::datagrams;
using e2e::HELP_LINE;

struct layout_key {
    const char *what;
    std::string bytes;
    const char *datagram; // "" for none
};

// Every key a player of these layouts presses, in the order typed; Space and
// Esc end it, as on every layout.
const std::vector<layout_key> LAYOUT_KEYS{
    {"Russian S", "\xd1\x8b", "gTs"},
    {"Russian Shift+S", "\xd0\xab", "gTs"},
    {"Ukrainian S", "\xd1\x96", "gTs"},
    {"Greek S", "\xcf\x83", "gTs"},
    {"Greek Shift+S", "\xce\xa3", "gTs"},
    {"Hebrew S", "\xd7\x93", "gTs"},
    {"Arabic S", "\xd8\xb3", "gTs"},
    {"Russian C, the S key of mk and rs", "\xd1\x81", ""},
    {"Russian Z, the S key of bg", "\xd1\x8f", ""},
    {"Russian A", "\xd1\x84", ""},
    {"Russian S, the base key reported", "\x1b[1099::115u", "gTs"},
    {"Dvorak's O on the S position", "\x1b[111::115u", ""},
    {"Russian Up", "\x1b[A", "gTu"},
    {"Russian Space", " ", "gTm"},
};

datagrams expected_datagrams() {
    datagrams expected;
    for (const layout_key &key : LAYOUT_KEYS) {
        if (key.datagram[0] != '\0') {
            expected.push_back(key.datagram);
        }
    }
    expected.push_back("gTq");
    return expected;
}

TEST(PipedLayoutKeys, SendTheirCommandsInOrder) {
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::string &address = game.address;
    std::string input;
    for (const layout_key &key : LAYOUT_KEYS) {
        input += key.bytes;
    }
    input += "\x1b";
    const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
    const harness::process_result result =
        harness::run_process(argv[0], argv.data(), input, harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_EQ(harness::with_native_line_ends(result.output), std::string(HELP_LINE) + "\n");
    EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS), expected_datagrams());
}

using TerminalLayoutKeys = e2e::TerminalRun;

// Wine's console turns what a terminal types into key records by itself: a
// non-Latin letter becomes '?' of its code page, a keyboard-protocol sequence
// keys of its own bytes.
constexpr char WINE_TERMINAL_KEYS[] = "Wine's console reads the terminal's letters as '?' in its "
                                      "code page, and its sequences byte by byte";

TEST_F(TerminalLayoutKeys, SendTheirCommandsOneByOne) {
    SKIP_UNDER_A_LAUNCHER(WINE_TERMINAL_KEYS);
    ASSERT_NO_FATAL_FAILURE(start());
    for (const layout_key &key : LAYOUT_KEYS) {
        ASSERT_NO_FATAL_FAILURE(type_and_settle(key.bytes)) << key.what;
    }
    quit_and_expect_status_one();
    EXPECT_EQ(received(), expected_datagrams());
    expect_mode_as_before();
}

// Ctrl+C on a Russian layout, as kitty reports it with the base key: the key
// the line discipline would have acted on, so the program interrupts itself.
TEST_F(TerminalLayoutKeys, CtrlCByItsBaseKeyInterrupts) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_SIGNALS);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(type_and_settle("\xd1\x8b"));
    harness::type_bytes(&session, "\x1b[1089::99;5u");
    const int status = harness::wait_for_end(&session, e2e::STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(received(), datagrams{"gTs"});
    expect_mode_as_before();
}

} // namespace

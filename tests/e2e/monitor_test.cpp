// The monitor as operators run it: on a terminal, showing what real
// controllers and hostile senders put on the wire.

#include "e2e/launched_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"
#include "harness/udp_listener.hpp"
#include "version.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the monitor as a separate process and judges it by its output and the way it ends. The
// fixture puts it on a pseudo-terminal: start() must come first and waits for the listening line,
// since a datagram sent before the port is bound would be lost. What is shown gathers in one
// string, which is parsed back into descriptions and compared with the datagrams sent. The
// start-up cases need no terminal and use a plain process run, which keeps standard output and
// standard error apart.
constexpr int TIMEOUT_MS = 10000;
const char *const MONITOR = harness::monitor_path();

// "HH:MM:SS.mmm"
bool is_arrival_time(const std::string &text) {
    // A '0' stands for any digit and every other character for itself. Only the shape counts, so
    // "99:99:99.999" passes too. The array's size includes the closing NUL, hence the 1 taken off
    // below: 13 - 1 = 12 characters.
    static const char SHAPE[] = "00:00:00.000";
    if (text.size() != sizeof SHAPE - 1) {
        return false;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool digit = text[at] >= '0' && text[at] <= '9';
        if (SHAPE[at] == '0' ? !digit : text[at] != SHAPE[at]) {
            return false;
        }
    }
    return true;
}

// The descriptions of the datagram lines in OUTPUT, in order: a line is the
// arrival time, the sender and the description, two blanks apart.
std::vector<std::string> described_datagrams(const std::string &output) {
    // Stops at the colon because the sender's port differs from run to run.
    static const std::string SENDER = "127.0.0.1:";
    std::vector<std::string> descriptions;
    std::size_t start = 0;
    // Only lines already ended by a newline are looked at, so one still arriving is left for a
    // later call with more text.
    for (std::size_t end = output.find('\n'); end != std::string::npos;
         start = end + 1, end = output.find('\n', start)) {
        std::string line = output.substr(start, end - start);
        // A terminal usually turns "\n" into "\r\n"; the "\r" is no part of the description.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t sender = line.find("  ");
        const std::size_t description =
            sender == std::string::npos ? sender : line.find("  ", sender + 2);
        if (description != std::string::npos && is_arrival_time(line.substr(0, sender)) &&
            line.compare(sender + 2, SENDER.size(), SENDER) == 0) {
            descriptions.push_back(line.substr(description + 2));
        }
    }
    return descriptions;
}

class MonitorRun : public testing::Test {
  protected:
    harness::pty_session session;
    // Held while the monitor binds it.
    const harness::own_address own{harness::address_use::held};
    // Refers into `own`, which therefore has to be declared before it.
    const std::string &address = own.address;
    // All that was shown since the start. Later reads are appended, never put in its place,
    // because a line may be split between two reads.
    std::string output;

    void SetUp() override {
        // The macro returns from the function it stands in, so it must be used here directly; a
        // skip in SetUp keeps the test body from running.
        SKIP_UNDER_A_LAUNCHER(e2e::NATIVE_MONITOR);
    }

    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void start() {
        ASSERT_GE(own.fd, 0) << "no free test address";
        const char *const argv[] = {MONITOR, address.c_str(), nullptr};
        ASSERT_TRUE(harness::start_session(&session, argv));
        const std::string ready = "keyremote-monitor: listening on " + address + ":2424";
        output = harness::read_output_until(
            &session,
            [&](const std::string &shown) { return shown.find(ready) != std::string::npos; },
            TIMEOUT_MS);
        // The read also ends when time runs out, so the line is looked for once more.
        ASSERT_NE(output.find(ready), std::string::npos) << output;
    }

    // The condition sees only what this call has read, so it parses that joined to the earlier
    // output. When time runs out the result is shorter than COUNT, and the caller's comparison
    // reports it.
    std::vector<std::string> wait_for_datagrams(std::size_t count) {
        output += harness::read_output_until(
            &session,
            [&](const std::string &more) {
                return described_datagrams(output + more).size() >= count;
            },
            TIMEOUT_MS);
        return described_datagrams(output);
    }

    void TearDown() override {
        // Runs after a skip or a failed start too, when no session was ever begun.
        harness::close_session(&session);
    }
};

TEST_F(MonitorRun, ShowsARealControllerRunInWords) {
    ASSERT_NO_FATAL_FAILURE(start());
    const char *const controller[] = {harness::program_path(), address.c_str(), "snake", nullptr};
    // Seven keys for seven datagrams: s, Up, Down, Left, Right, Space and a lone Esc last, which
    // quits.
    const harness::process_result run = harness::run_process(
        controller[0], controller, "s\x1b[A\x1b[B\x1b[D\x1b[C \x1b", TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(
        wait_for_datagrams(7),
        (std::vector<std::string>{"snake start \"gSs\"", "snake up \"gSu\"", "snake down \"gSd\"",
                                  "snake left \"gSl\"", "snake right \"gSr\"", "snake drop \"gSm\"",
                                  "snake quit \"gSq\""}));
}

TEST_F(MonitorRun, GivesEachHostileDatagramOneSafeLineAndKeepsRunning) {
    ASSERT_NO_FATAL_FAILURE(start());
    // "gTsq" is a valid command with one byte too many. The NUL bytes need their length given, or
    // the string would end at the first. 65507 is the largest UDP payload over IPv4: 65535 - 20 -
    // 8. The valid "gTq" at the end shows that the monitor outlived the rest.
    const std::vector<std::string> hostile{
        "",
        "g",
        "gTsq",
        "\x1b[2J\x1b[H\x1b]0;owned\x07",
        std::string("\0\0\0", 3),
        std::string(65507, 'A'),
        "gTq",
    };
    for (const std::string &datagram : hostile) {
        ASSERT_TRUE(harness::send_to_port(address.c_str(), datagram));
    }
    const std::vector<std::string> shown = wait_for_datagrams(hostile.size());
    // Must stop the test on a mismatch, as the lines below index up to 6.
    ASSERT_EQ(shown.size(), hostile.size()) << output;
    EXPECT_EQ(shown[0], "not a control datagram, 0 bytes: \"\"");
    EXPECT_EQ(shown[1], "not a control datagram, 1 byte: \"g\"");
    EXPECT_EQ(shown[2], "not a control datagram, 4 bytes: \"gTsq\"");
    EXPECT_EQ(shown[3], "not a control datagram, 17 bytes: \"\\x1b[2J\\x1b[H\\x1b]0;owned\\x07\"");
    EXPECT_EQ(shown[4], "not a control datagram, 3 bytes: \"\\x00\\x00\\x00\"");
    // rfind from position 0 is a test of the beginning alone; how the long line ends is not
    // checked.
    EXPECT_EQ(shown[5].rfind("not a control datagram, 65507 bytes: \"AAAA", 0), 0u);
    EXPECT_EQ(shown[6], "blokan quit \"gTq\"");
    // Covers the start-up text as well. The cast keeps bytes from 0x80 up from turning negative
    // where char is signed.
    for (const char c : output) {
        const unsigned char byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte == '\r' || byte == '\n' || (byte >= 0x20 && byte <= 0x7e))
            << "raw byte " << static_cast<int>(byte) << " reached the terminal";
    }
}

TEST_F(MonitorRun, CtrlCEndsItQuietly) {
    ASSERT_NO_FATAL_FAILURE(start());
    harness::type_signal_key(&session, '\x03');
    const int status = harness::wait_for_end(&session, TIMEOUT_MS);
    // Death by the signal itself is expected, not an exit with a status.
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // The listening line was already read by start(), so the name could only come from a new
    // message; an echoed "^C" is allowed.
    EXPECT_EQ(harness::read_output(&session, 100).find("keyremote-monitor"), std::string::npos);
}

TEST(MonitorStart, TakenPortIsOneClearLine) {
    SKIP_UNDER_A_LAUNCHER(e2e::NATIVE_MONITOR);
    const harness::own_address taken;
    ASSERT_GE(taken.fd, 0) << "no free test address";
    const std::string &address = taken.address;
    const char *const argv[] = {MONITOR, address.c_str(), nullptr};
    const harness::process_result result = harness::run_process(MONITOR, argv, "", TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    const std::string said_before = "keyremote-monitor: cannot listen on " + address + ":2424: ";
    // 98 is Linux's number for an address already in use.
    const std::string said_after = " (error 98)\n";
    if (harness::preloads_reach_program()) {
        EXPECT_EQ(result.errors, said_before + "Address already in use" + said_after);
    } else {
        // A statically linked build brings a C library of its own, which words
        // the system's errors its own way: only the code is the same.
        EXPECT_THAT(result.errors, testing::StartsWith(said_before));
        EXPECT_THAT(result.errors, testing::EndsWith(said_after));
    }
    EXPECT_EQ(result.output, "");
}

// Both streams are compared whole, so "" demands silence. Each case needs at least one argument,
// because the first one labels its failures.
struct command_line_case {
    std::vector<const char *> arguments; // "@" is an address of the test's own
    int status;
    const char *output;
    const char *errors;
};

TEST(MonitorStart, CommandLine) {
    SKIP_UNDER_A_LAUNCHER(e2e::NATIVE_MONITOR);
    // Has to outlive the table, which keeps pointers into it.
    const std::string usage = "usage: keyremote-monitor [address]\n"
                              "       keyremote-monitor --help | -h | --version\n"
                              "Prints every datagram that arrives on UDP port 2424 of the address\n"
                              "(every IPv4 interface when none is given). Ctrl-C ends it.\n";
    const command_line_case cases[] = {
        {{"--help"}, 0, usage.c_str(), ""},
        {{"-h"}, 0, usage.c_str(), ""},
        {{"--version"}, 0, "keyremote-monitor " KEYREMOTE_VERSION "\n", ""},
        // Not alone, the words ask for nothing.
        {{"--version", "extra"}, 1, "", usage.c_str()},
        {{"--help", "@"}, 1, "", usage.c_str()},
        {{"@", "extra"}, 1, "", usage.c_str()},
        {{"nowhere"}, 1, "", "keyremote-monitor: not an IPv4 address: nowhere\n"},
        {{"127.0.0.256"}, 1, "", "keyremote-monitor: not an IPv4 address: 127.0.0.256\n"},
        {{""}, 1, "", "keyremote-monitor: not an IPv4 address: \n"},
        // Read as keyremote reads its host: no octal parts, nothing after a blank.
        {{"127.000.000.010"}, 1, "", "keyremote-monitor: not an IPv4 address: 127.000.000.010\n"},
        {{"127.0.0.1 snake"}, 1, "", "keyremote-monitor: not an IPv4 address: 127.0.0.1 snake\n"},
    };
    // A usable address makes sure that the "@" cases are refused for their extra word, not for the
    // address.
    const harness::own_address own(harness::address_use::held);
    ASSERT_GE(own.fd, 0) << "no free test address";
    for (const command_line_case &c : cases) {
        std::vector<const char *> argv{MONITOR};
        for (const char *argument : c.arguments) {
            // Compared as a string, since two char pointers would compare by address.
            argv.push_back(std::string(argument) == "@" ? own.address.c_str() : argument);
        }
        argv.push_back(nullptr);
        const harness::process_result result =
            harness::run_process(MONITOR, argv.data(), "", TIMEOUT_MS);
        ASSERT_TRUE(WIFEXITED(result.status)) << c.arguments[0];
        EXPECT_EQ(WEXITSTATUS(result.status), c.status) << c.arguments[0];
        EXPECT_EQ(result.output, c.output) << c.arguments[0];
        EXPECT_EQ(result.errors, c.errors) << c.arguments[0];
        // At most 79 columns, so no line wraps on a terminal 80 wide.
        EXPECT_LT(harness::widest_line(result.output + result.errors), 80u) << c.arguments[0];
    }
}

} // namespace

// Faults injected into the real program with libfiu's fiu-run: the socket
// that cannot be opened, sends that fail, a terminal that cannot be read.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using e2e::TerminalRun;

// Commands in libfiu's own language: the name picks the POSIX call that fails and failinfo is the
// errno it fails with. Given to fiu-run they hold from the program's first call; given to fiu-ctrl
// they change a program already running.
constexpr char SOCKET_FAILS[] = "enable name=posix/io/net/socket,failinfo=24"; // EMFILE
constexpr char SENDS_FAIL[] = "enable name=posix/io/net/sendto,failinfo=105";  // ENOBUFS
// Undoes SENDS_FAIL in mid-run, so it must name the same failure point.
constexpr char SENDS_WORK[] = "disable name=posix/io/net/sendto";
constexpr char READS_FAIL[] = "enable name=posix/io/rw/read,failinfo=5"; // EIO

// fiu-run preloads its library where the sanitizer runtime must come first,
// and a statically linked program or the Windows build loads no such library.
#define SKIP_WHERE_FAULTS_CANNOT_BE_INJECTED()                                                     \
    if (KEYREMOTE_SANITIZED) {                                                                     \
        GTEST_SKIP() << "libfiu cannot be preloaded into a sanitized program";                     \
    }                                                                                              \
    if (!harness::preloads_reach_program()) {                                                      \
        GTEST_SKIP() << "libfiu cannot be preloaded into this build of the program";               \
    }                                                                                              \
    if (!harness::installed("fiu-run")) {                                                          \
        GTEST_SKIP() << "fiu-run is not installed (fiu-utils)";                                    \
    }

// fiu-run around the native program: FAULT applied from the start, remote
// control through fifos at CONTROL ("" for none).
std::vector<const char *> under_fault(const char *fault, const char *control,
                                      const std::string &address) {
    // The -x loads libfiu's POSIX wrappers, without which the posix/ names would have no effect.
    // The vector only borrows its pointers: the strings behind fault, control and address must
    // outlive its use, so callers pass named strings, not temporaries. The nullptr ends the list
    // as exec expects.
    return {"fiu-run",       "-x",   "-f", control, "-c", fault, harness::program_path(),
            address.c_str(), nullptr};
}

TEST(FaultRun, SocketThatCannotBeOpenedIsReportedWithItsSystemError) {
    // A macro rather than a function, since GTEST_SKIP returns only from the function it stands
    // in.
    SKIP_WHERE_FAULTS_CANNOT_BE_INJECTED();
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::string &address = game.address;
    const std::vector<const char *> argv = under_fault(SOCKET_FAILS, "", address);
    const harness::process_result result =
        harness::run_process(argv[0], argv.data(), "s\x1b", harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    // A run ended by Esc exits with 1 too, so the message and the empty output are what tell this
    // failure apart.
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_EQ(result.errors, address + " failed with error 24: Too many open files\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS), datagrams{});
}

// Commands whose sends fail are dropped, not queued: "s" and Up never reach the game, even once
// sending works again, while Down and the quit do.
TEST_F(TerminalRun, FailingSendsLeaveTheRunGoingAndLaterKeysArrive) {
    SKIP_WHERE_FAULTS_CANNOT_BE_INJECTED();
    // A fatal failure inside a helper returns only from that helper; the wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(listen());
    // This is only the start of the fifos' names. libfiu adds the program's process id, which is
    // why fiu-ctrl is given that id below; the test's own id keeps parallel test processes apart.
    const std::string control = "/tmp/keyremote-fiu-" + std::to_string(getpid());
    ASSERT_NO_FATAL_FAILURE(start_command(under_fault(SENDS_FAIL, control.c_str(), address)));
    type_and_settle("s");
    type_and_settle("\x1b[A");
    EXPECT_EQ(received(), datagrams{});

    const std::string program = std::to_string(session.program);
    const char *const enable_sends[] = {"fiu-ctrl",      "-f",   control.c_str(), "-c", SENDS_WORK,
                                        program.c_str(), nullptr};
    const harness::process_result switched =
        harness::run_process(enable_sends[0], enable_sends, "", STEP_TIMEOUT_MS);
    // If the switch failed, sends would go on failing and the final check would blame the program.
    ASSERT_TRUE(WIFEXITED(switched.status) && WEXITSTATUS(switched.status) == 0) << switched.errors;
    type_and_settle("\x1b[B");
    quit_and_expect_status_one();
    EXPECT_EQ(received(), (datagrams{"gTd", "gTq"}));
    expect_mode_as_before();
}

// No key is typed: the first failing read has to end the run by itself, and without sending the
// quit command.
TEST_F(TerminalRun, FailingReadEndsTheRunAtOnceWithTheTerminalRestored) {
    SKIP_WHERE_FAULTS_CANNOT_BE_INJECTED();
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::vector<const char *> argv = under_fault(READS_FAIL, "", address);
    ASSERT_TRUE(harness::start_session(&session, argv.data()));
    const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The help line shows that start-up was completed before the read failed, the opposite of what
    // EarlyErrors checks.
    EXPECT_NE(harness::read_output(&session, 50).find(e2e::HELP_LINE), std::string::npos);
    EXPECT_EQ(received(), datagrams{});
    expect_mode_as_before();
}

// ---- errors before the key loop leave the terminal as it was ----

struct early_error_case {
    const char *name;
    const char *fault; // nullptr: none needed
    const char *host;  // nullptr: the test's address; "": no host at all
    // Searched for as a part of the output, so the address printed before "failed with error 24"
    // need not be known here.
    const char *message;
};

// The .invalid domain is reserved never to exist, so that look-up fails without depending on the
// network.
const early_error_case EARLY_ERRORS[] = {
    {"Usage", nullptr, "", "usage:  "},
    {"UnresolvableHost", nullptr,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.invalid",
     "cannot resolve host name "},
    {"SocketFails", SOCKET_FAILS, nullptr, "failed with error 24"},
};

// TerminalRun already brings the gtest fixture base, so only the parameter interface is added;
// TestWithParam would bring a second one.
class EarlyErrors : public TerminalRun, public testing::WithParamInterface<early_error_case> {};

TEST_P(EarlyErrors, LeaveTheTerminalAsItWas) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_MODE);
    const early_error_case &c = GetParam();
    // Only rows with a fault need libfiu; the others still run where it cannot be loaded.
    if (c.fault != nullptr) {
        SKIP_WHERE_FAULTS_CANNOT_BE_INJECTED();
    }
    ASSERT_NO_FATAL_FAILURE(listen());
    // A named string, because argv keeps a pointer into it until the program is started.
    const std::string host = c.host != nullptr ? c.host : address;
    std::vector<const char *> argv =
        c.fault != nullptr
            ? under_fault(c.fault, "", host)
            : std::vector<const char *>{harness::program_path(), host.c_str(), nullptr};
    // For the Usage row the list built above holds "" as an argument, which is a host with an
    // empty name. It is replaced by one with no argument at all.
    if (host.empty()) {
        argv = {harness::program_path(), nullptr};
    }
    ASSERT_TRUE(harness::start_session(&session, argv.data()));
    const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string shown = harness::read_output(&session, 50);
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    // No help line may appear, as each of these errors comes before the key loop.
    EXPECT_EQ(shown.find(e2e::HELP_LINE), std::string::npos) << shown;
    expect_mode_as_before();
}

// Each row becomes a test with a fixture of its own, so no session or address carries over to the
// next.
INSTANTIATE_TEST_SUITE_P(Terminal, EarlyErrors, testing::ValuesIn(EARLY_ERRORS),
                         case_table::case_name());

} // namespace

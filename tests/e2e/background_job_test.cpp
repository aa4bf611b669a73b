// The program started as `keyremote HOST &`: a job that never owns the
// terminal must never change it, and must end when it is killed.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using e2e::TerminalRun;

TEST_F(TerminalRun, BackgroundJobKilledBeforeItCameForwardEndsAndLeavesTheTerminal) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_SIGNALS);
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
    ASSERT_TRUE(harness::start_background_session(&session, argv.data()));
    // Its first touch of the terminal stops it, as the kernel stops a
    // background job; the terminal stays as the shell had it meanwhile.
    ASSERT_TRUE(harness::wait_until_stopped(&session, harness::run_timeout_ms()));
    expect_mode_as_before();
    harness::tell_shell(&session, harness::JOB_TERMINATED);
    const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(received(), datagrams{});
    expect_mode_as_before();
}

} // namespace

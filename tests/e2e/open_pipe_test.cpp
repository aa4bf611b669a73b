// Keys from a pipe that stays open, as from a program that writes them: no
// end of input tells a lone Esc from the start of a cursor key there, the
// clock does, as on a terminal that never answers.

#include "e2e/terminal_run.hpp"
#include "harness/fd_io.hpp"
#include "harness/free_address.hpp"
#include "harness/program_under_test.hpp"
#include "harness/udp_listener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What the README promises: a lone Esc is told by waiting a tenth of a
// second for more bytes; a little more for the datagram and the scheduler.
constexpr milliseconds LONE_ESC_WAIT{100};
constexpr milliseconds A_LITTLE{150};
// Windows' clock moves in ticks of about 15.6 ms: a wait may end a tick early.
constexpr milliseconds CLOCK_TICK{16};
constexpr int POLL_STEP_MS = 10;

// The program with its standard input on a pipe the test writes into and
// keeps open; its output goes nowhere.
struct piped_program {
    pid_t pid = -1;
    int input = -1;
};

bool start_piped(piped_program *program, const std::vector<const char *> &argv) {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(ends[0], STDIN_FILENO);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        close(ends[1]);
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(ends[0]);
    program->pid = pid;
    program->input = ends[1];
    return pid > 0;
}

// Its wait status once it has ended within the time, else -1 (and it is killed).
int end_of(piped_program *program, int timeout_ms) {
    int status = -1;
    for (int waited = 0; waited <= timeout_ms; waited += POLL_STEP_MS) {
        if (waitpid(program->pid, &status, WNOHANG) == program->pid) {
            return status;
        }
        std::this_thread::sleep_for(milliseconds(POLL_STEP_MS));
    }
    kill(program->pid, SIGKILL);
    waitpid(program->pid, nullptr, 0);
    return -1;
}

TEST(OpenPipe, LoneEscQuitsAfterATenthOfASecond) {
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    piped_program program;
    ASSERT_TRUE(start_piped(&program, harness::program_arguments({game.address.c_str()})));
    std::string datagram;
    ASSERT_TRUE(harness::write_all(program.input, "s", 1));
    EXPECT_TRUE(harness::receive_datagram(game.fd, &datagram, harness::run_timeout_ms()));
    EXPECT_EQ(datagram, "gTs");
    // Back in its wait: its reads of a pipe cannot be told apart from its checks.
    std::this_thread::sleep_for(milliseconds(e2e::LAUNCHED_SETTLE_MS));

    const steady_clock::time_point typed = steady_clock::now();
    ASSERT_TRUE(harness::write_all(program.input, "\x1b", 1));
    datagram.clear();
    const bool quit = harness::receive_datagram(
        game.fd, &datagram, static_cast<int>((LONE_ESC_WAIT + A_LITTLE).count()));
    const milliseconds took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - typed);
    EXPECT_TRUE(quit) << "no command within " << (LONE_ESC_WAIT + A_LITTLE).count() << " ms";
    EXPECT_EQ(datagram, "gTq");
    EXPECT_GE(took, LONE_ESC_WAIT - CLOCK_TICK) << "not waited for the rest of a key";
    // With the pipe still open: the Esc alone ended the run.
    const int status = end_of(&program, e2e::STEP_TIMEOUT_MS);
    close(program.input);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace

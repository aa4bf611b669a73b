// The real program started in states an earlier program or a shell may leave
// behind: standard input non-blocking, standard streams closed, signals that
// end the run at any point of its way out, and every signal that ends a
// process by default.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "e2e/traced_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/udp_listener.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::STEP_TIMEOUT_MS;
using e2e::strace_can_trace;
using e2e::TerminalRun;

bool is_non_blocking(int fd) {
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

void make_non_blocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// ---- standard input left non-blocking ----

TEST_F(TerminalRun, NonBlockingTerminalIsReadAsABlockingOneAndLeftNonBlocking) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
    ASSERT_TRUE(harness::start_session(&session, argv.data()));
    // The terminal the harness holds is the program's own open terminal: the
    // flag reaches it before its first read, and before every later one.
    make_non_blocking(session.slave);
    const std::string shown =
        harness::read_output_until(&session, e2e::shows_help, harness::run_timeout_ms());
    EXPECT_TRUE(e2e::shows_help(shown)) << shown;
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    type_and_settle("s");
    // A sequence split in two: its rest is waited for on the non-blocking input too.
    harness::type_bytes(&session, "\x1b[");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    type_and_settle("A");
    quit_and_expect_status_one();
    EXPECT_EQ(received(), (datagrams{"gTs", "gTu", "gTq"}));
    expect_mode_as_before();
    EXPECT_TRUE(is_non_blocking(session.slave));
}

// The wait status of CHILD, or -1 when it has not ended within the time.
int wait_with_limit(pid_t child, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

TEST(StartState, NonBlockingPipeIsReadAsABlockingOneAndLeftNonBlocking) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::string &address = game.address;
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    make_non_blocking(keys[0]);
    // A program that has ended early must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<const char *> argv = harness::program_arguments({address.c_str()});
    const pid_t program = fork();
    if (program == 0) {
        dup2(keys[0], STDIN_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        execv(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    ASSERT_GT(program, 0);
    ASSERT_EQ(write(keys[1], "s", 1), 1);
    std::string datagram;
    EXPECT_TRUE(harness::receive_datagram(game.fd, &datagram, STEP_TIMEOUT_MS));
    EXPECT_EQ(datagram, "gTs");
    // Long enough for the program to find the pipe empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    constexpr char MORE_KEYS[] = "\x1b[A ";
    EXPECT_EQ(write(keys[1], MORE_KEYS, sizeof MORE_KEYS - 1),
              static_cast<ssize_t>(sizeof MORE_KEYS - 1));
    close(keys[1]);
    const int status = wait_with_limit(program, STEP_TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS), (datagrams{"gTu", "gTm"}));
    EXPECT_TRUE(is_non_blocking(keys[0]));
    close(keys[0]);
}

// ---- standard streams closed at start ----

bool is_socket(pid_t program, int fd) {
    const std::string path = "/proc/" + std::to_string(program) + "/fd/" + std::to_string(fd);
    char target[256];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 &&
           std::string(target, static_cast<std::size_t>(length)).rfind("socket:", 0) == 0;
}

struct closed_stream_case {
    const char *name;
    const char *redirection; // as a shell user writes it
    bool input_closed;
};

const closed_stream_case CLOSED_STREAM_CASES[] = {
    {"Input", "<&-", true},
    {"Output", ">&-", false},
    {"Errors", "2>&-", false},
};

class ClosedAtStart : public TerminalRun, public testing::WithParamInterface<closed_stream_case> {};

TEST_P(ClosedAtStart, NeverGivesTheSocketAStandardNumber) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    const closed_stream_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::string command = std::string("exec \"$0\" \"$@\" ") + c.redirection;
    const char *const argv[] = {"/bin/sh",       "-c",   command.c_str(), harness::program_path(),
                                address.c_str(), nullptr};
    ASSERT_TRUE(harness::start_session(&session, argv));
    if (c.input_closed) {
        // An input that is not there has ended: no quit is sent.
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(e2e::shows_help(harness::read_output(&session, e2e::QUIET_MS)));
        EXPECT_EQ(received(), datagrams{});
    } else {
        ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            EXPECT_FALSE(is_socket(session.program, fd)) << "descriptor " << fd;
        }
        type_s_and_quit();
    }
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(StartState, ClosedAtStart, testing::ValuesIn(CLOSED_STREAM_CASES),
                         case_table::case_name());

// ---- an ending signal at every step of the way out ----

// The calls of a traced run, in order, by name ("ioctl", "sendto", ...); with
// SIGNAL_AT, how many calls came before the first signal arrived.
std::vector<std::string> traced_calls(const std::string &log, std::size_t *signal_at = nullptr) {
    std::vector<std::string> calls;
    std::ifstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t name_end = line.find('(');
        // Signals and the end ("--- SIGTERM ...", "+++ exited ...") are no calls.
        if (line.rfind("---", 0) == 0 && signal_at != nullptr && *signal_at == 0) {
            *signal_at = calls.size();
        }
        if (name_end != std::string::npos && line.rfind("---", 0) != 0 &&
            line.rfind("+++", 0) != 0) {
            calls.push_back(line.substr(0, name_end));
        }
    }
    return calls;
}

bool has_ended(const std::string &log) {
    std::ifstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("+++", 0) == 0) {
            return true;
        }
    }
    return false;
}

// The calls of a traced run, as traced_calls, once the tracer has written its
// last lines (after the program has ended); the log is then removed.
std::vector<std::string> calls_once_ended(const std::string &log,
                                          std::size_t *signal_at = nullptr) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(STEP_TIMEOUT_MS);
    while (!has_ended(log) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<std::string> calls = traced_calls(log, signal_at);
    std::remove(log.c_str());
    return calls;
}

// One strace injection of SIGNAL on entry to each call of CALLS from FROM
// up to TO, one run each: the call named, counted among the calls of its name.
std::vector<std::string> injections(const std::vector<std::string> &calls, std::size_t from,
                                    std::size_t to, const char *signal) {
    std::map<std::string, int> seen; // calls of each name before FROM
    for (std::size_t at = 0; at < from; ++at) {
        ++seen[calls[at]];
    }
    std::vector<std::string> found;
    for (std::size_t at = from; at < to; ++at) {
        found.push_back("inject=" + calls[at] + ":signal=" + signal +
                        ":when=" + std::to_string(++seen[calls[at]]));
    }
    return found;
}

// strace around the native program. -D: the traced process is the one the
// harness started, so the harness watches its reads and gets its status.
std::vector<const char *> traced(const std::string &address, const char *log,
                                 const char *injection) {
    std::vector<const char *> argv{"strace", "-D", "-o", log,
                                   // A traced program cannot look for leaks.
                                   "-E", "ASAN_OPTIONS=detect_leaks=0"};
    if (injection != nullptr) {
        argv.insert(argv.end(), {"-e", injection});
    }
    argv.insert(argv.end(), {harness::program_path(), address.c_str(), nullptr});
    return argv;
}

// A signal can land wherever the program returns from the kernel. strace
// makes SIGTERM pending on entry to one chosen call of the way out after Esc:
// the handler runs as that call returns, or in its place where the call gives
// way to a pending signal. Every call of the way out in turn, one run each: a
// handler that finds "nothing to put back" before the mode is back leaves the
// terminal in key mode in one of these runs. Not covered: the instructions
// between two calls, where a signal arrives only with an interrupt.
TEST_F(TerminalRun, EndingSignalAtAnyStepOfTheWayOutStillRestoresTheTerminal) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    if (!strace_can_trace()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::string log = "/tmp/keyremote-way-out-" + std::to_string(getpid()) + ".log";
    ASSERT_NO_FATAL_FAILURE(start_command(traced(address, log.c_str(), nullptr)));
    quit_and_expect_status_one();
    ASSERT_EQ(received(), datagrams{"gTq"});
    harness::close_session(&session);
    const std::vector<std::string> calls = calls_once_ended(log);

    // The way out: every call after the quit was sent, up to the end itself.
    std::size_t sent = calls.size();
    for (std::size_t at = 0; at < calls.size(); ++at) {
        if (calls[at] == "sendto") {
            sent = at;
        }
    }
    ASSERT_LT(sent, calls.size()) << "no send in the trace";
    const std::size_t end =
        std::find(calls.begin() + static_cast<std::ptrdiff_t>(sent), calls.end(), "exit_group") -
        calls.begin();
    const std::vector<std::string> runs = injections(calls, sent + 1, end, "SIGTERM");
    for (const std::string &injection : runs) {
        SCOPED_TRACE(injection);
        ASSERT_NO_FATAL_FAILURE(start_command(traced(address, "/dev/null", injection.c_str())));
        harness::type_bytes(&session, "\x1b");
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
        EXPECT_EQ(received(), datagrams{"gTq"});
        expect_mode_as_before();
        harness::close_session(&session);
    }
    EXPECT_FALSE(runs.empty()) << "no call between the send and the end";
}

// A SIGCONT, as a shell's `kill` of a job sends behind its SIGTERM, at each
// call of the way out that SIGTERM begins: once the way out has begun no
// SIGCONT takes key mode again, or the terminal would be left in it.
TEST_F(TerminalRun, ContinueAtAnyStepOfAnEndingSignalsWayOutTakesNoKeyMode) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    if (!strace_can_trace()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::string log = "/tmp/keyremote-continue-" + std::to_string(getpid()) + ".log";
    ASSERT_NO_FATAL_FAILURE(start_command(traced(address, log.c_str(), nullptr)));
    kill(session.program, SIGTERM);
    harness::wait_for_end(&session, STEP_TIMEOUT_MS);
    harness::close_session(&session);
    std::size_t signal_at = 0;
    const std::vector<std::string> calls = calls_once_ended(log, &signal_at);
    ASSERT_GT(signal_at, 0u) << "no signal in the trace";
    const std::vector<std::string> runs = injections(calls, signal_at, calls.size(), "SIGCONT");
    for (const std::string &injection : runs) {
        SCOPED_TRACE(injection);
        ASSERT_NO_FATAL_FAILURE(start_command(traced(address, "/dev/null", injection.c_str())));
        kill(session.program, SIGTERM);
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
        expect_mode_as_before();
        harness::close_session(&session);
    }
    EXPECT_FALSE(runs.empty()) << "no call between the signal and the end";
}

// ---- every signal whose default action ends the process ----

struct ending_signal {
    const char *name;
    int number;
    bool real_time = false;
};

// Besides SIGINT, SIGTERM, SIGHUP and SIGQUIT, which the terminal session's
// own cases send. The first real-time numbers are the C library's own in some
// libraries (musl keeps 32 to 34 for itself): the real-time cases take numbers
// that every C library leaves to programs.
std::vector<ending_signal> ending_signals() {
    return {
        {"SIGABRT", SIGABRT},
        {"SIGALRM", SIGALRM},
        {"SIGBUS", SIGBUS},
        {"SIGFPE", SIGFPE},
        {"SIGILL", SIGILL},
        {"SIGPIPE", SIGPIPE},
        {"SIGSEGV", SIGSEGV},
        {"SIGUSR1", SIGUSR1},
        {"SIGUSR2", SIGUSR2},
        {"SIGPOLL", SIGPOLL},
        {"SIGPROF", SIGPROF},
        {"SIGSYS", SIGSYS},
        {"SIGTRAP", SIGTRAP},
        {"SIGVTALRM", SIGVTALRM},
        {"SIGXCPU", SIGXCPU},
        {"SIGXFSZ", SIGXFSZ},
        {"SIGRTMIN+1", SIGRTMIN + 1, true},
        {"SIGRTMAX", SIGRTMAX, true},
    };
}

// The program inherits what this process does with a signal: the default,
// for the time of the case.
class DefaultDispositions {
  public:
    explicit DefaultDispositions(const std::vector<ending_signal> &signals) {
        for (const ending_signal &s : signals) {
            struct sigaction previous {};
            sigaction(s.number, nullptr, &previous);
            saved_.emplace_back(s.number, previous);
            signal(s.number, SIG_DFL);
        }
    }
    ~DefaultDispositions() {
        for (const auto &[number, previous] : saved_) {
            sigaction(number, &previous, nullptr);
        }
    }
    DefaultDispositions(const DefaultDispositions &) = delete;
    DefaultDispositions &operator=(const DefaultDispositions &) = delete;

  private:
    std::vector<std::pair<int, struct sigaction>> saved_;
};

TEST_F(TerminalRun, EverySignalThatEndsAProcessRestoresTheTerminalFirst) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    const std::vector<ending_signal> signals = ending_signals();
    const DefaultDispositions defaults(signals);
    ASSERT_NO_FATAL_FAILURE(listen());
    for (const ending_signal &s : signals) {
        SCOPED_TRACE(s.name);
        if (s.real_time && harness::program_is_emulated()) {
            // qemu-user takes real-time signals for itself and numbers the
            // program's own differently: a signal sent is not the one it gets.
            std::fprintf(stderr, "%s is left out: an emulator runs the program\n", s.name);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(start_command(harness::program_arguments({address.c_str()})));
        kill(session.program, s.number);
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s.number)
            << "wait status " << status;
        expect_mode_as_before();
        harness::close_session(&session);
    }
    EXPECT_EQ(received(), datagrams{});
}

// What the starter ignores (nohup: SIGHUP) does not end the run: it stays
// ignored, and the run goes on.
struct ignored_signal_case {
    const char *name;
    int signal_number;
    const char *trap_name; // the signal as the shell's trap names it
};

// nohup ignores the hang-up; a starter may ignore the stop as well.
const ignored_signal_case IGNORED_SIGNAL_CASES[] = {
    {"HangUp", SIGHUP, "HUP"},
    {"Stop", SIGTSTP, "TSTP"},
};

class IgnoredAtStart : public TerminalRun,
                       public testing::WithParamInterface<ignored_signal_case> {};

TEST_P(IgnoredAtStart, SignalStaysIgnored) {
    SKIP_UNDER_A_LAUNCHER(e2e::PROGRAM_STATE);
    const ignored_signal_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(listen());
    const std::string command = std::string("trap '' ") + c.trap_name + "; exec \"$0\" \"$@\"";
    ASSERT_NO_FATAL_FAILURE(start_command(
        {"/bin/sh", "-c", command.c_str(), harness::program_path(), address.c_str(), nullptr}));
    kill(session.program, c.signal_number);
    type_s_and_quit();
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(StartState, IgnoredAtStart, testing::ValuesIn(IGNORED_SIGNAL_CASES),
                         case_table::case_name());

} // namespace

/*
 * Starts a program as a child process with its output logged, and drives its X window by running
 * the xdotool command for each search, focus change and key event. The window_program struct
 * carries the state from call to call: starting sets the pid, focusing sets the window, and a wait
 * that reaps the child sets the pid back to -1, so that stopping it later signals nothing. The key
 * functions name no window and type into the one that has the focus, so focus_window has to
 * succeed before them.
 */
#include "realterm/window_program.hpp"

#include "harness/process_run.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace realterm {

static constexpr int XDOTOOL_TIMEOUT_MS = 10000;
static constexpr int POLL_STEP_MS = 10;
static constexpr int END_GRACE_MS = 2000;

bool start_window_program(window_program *program, const std::vector<std::string> &argv,
                          const std::vector<std::string> &environment, const std::string &folder) {
    *program = window_program{};
    // These pointers borrow the text of argv's strings and are made before the fork, so the child
    // has them ready; execvp needs the closing null.
    std::vector<const char *> arguments;
    for (const std::string &argument : argv) {
        arguments.push_back(argument.c_str());
    }
    arguments.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &setting : environment) {
            // Splits at the first '=' only: "LC_ALL=C.UTF-8" sets LC_ALL to "C.UTF-8", and a later
            // '=' would stay in the value.
            const std::size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        // Opened before chdir, so that a relative folder is still looked up from the parent's
        // working directory.
        const int log = open((folder + "/output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(folder.c_str()) != 0 || log < 0) {
            _exit(127);
        }
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        execvp(arguments[0], const_cast<char *const *>(arguments.data()));
        // Reached only when execvp failed; the parent sees it later as exit status 127. _exit
        // skips the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    program->pid = pid;
    return pid > 0;
}

static harness::process_result run_xdotool(std::vector<const char *> arguments,
                                           int timeout_ms = XDOTOOL_TIMEOUT_MS) {
    arguments.insert(arguments.begin(), "xdotool");
    arguments.push_back(nullptr);
    return harness::run_process("xdotool", arguments.data(), "", timeout_ms);
}

static bool xdotool_succeeds(std::vector<const char *> arguments) {
    const harness::process_result result = run_xdotool(std::move(arguments));
    return result.status == 0;
}

bool focus_window(window_program *program, const std::vector<std::string> &search, int timeout_ms) {
    std::vector<const char *> arguments{"search", "--sync", "--onlyvisible"};
    for (const std::string &argument : search) {
        arguments.push_back(argument.c_str());
    }
    const harness::process_result found = run_xdotool(arguments, timeout_ms);
    // The root comes first where it matches too.
    std::string last = found.output.substr(0, found.output.find_last_not_of('\n') + 1);
    // With the line ends at the end cut off, "111\n222\n" becomes "222". A single line has no '\n'
    // left, and npos + 1 is 0, which keeps it whole.
    last = last.substr(last.find_last_of('\n') + 1);
    if (found.status != 0 || last.empty()) {
        return false;
    }
    program->window = last;
    return xdotool_succeeds({"windowfocus", "--sync", program->window.c_str()});
}

int wait_for_window_program(window_program *program, int timeout_ms) {
    // Only the sleeps are counted, so a timeout of 0 still looks once. Without a running child the
    // answer is -1 at once.
    for (int waited = 0; program->pid > 0 && waited <= timeout_ms; waited += POLL_STEP_MS) {
        int status = 0;
        if (waitpid(program->pid, &status, WNOHANG) == program->pid) {
            program->pid = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_STEP_MS));
    }
    return -1;
}

void stop_window_program(window_program *program) {
    if (program->pid > 0) {
        kill(program->pid, SIGTERM);
        // The pid still being set means the child outlived its grace time. SIGKILL cannot be
        // caught, so the wait after it may block.
        if (wait_for_window_program(program, END_GRACE_MS) == -1 && program->pid > 0) {
            kill(program->pid, SIGKILL);
            waitpid(program->pid, nullptr, 0);
        }
    }
    *program = window_program{};
}

bool press_key(const char *name) {
    return xdotool_succeeds({"key", name});
}

bool hold_key(const char *name) {
    return xdotool_succeeds({"keydown", name});
}

bool release_key(const char *name) {
    return xdotool_succeeds({"keyup", name});
}

} // namespace realterm

/*
 * Runs a program with its three standard streams on pipes and gathers its output, errors and wait
 * status under one deadline. start_piped forks it and sets the deadline, type_input writes the
 * input and closes that pipe, and end_piped drains both streams and reaps the child.
 * run_process_after_output puts a collect_until between the first two, so waiting for the prompt
 * uses up the same time limit as the rest of the run.
 */
#include "harness/process_run.hpp"

#include "harness/fd_io.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

struct piped_program {
    pid_t pid = -1;
    int input = -1;
    int streams[2] = {-1, -1}; // standard output, standard error; -1 once closed
    std::chrono::steady_clock::time_point deadline;
};

// Does a single read. End of file or a real error closes the descriptor and sets it to -1, which
// is how collect_until learns that the stream has ended; an interrupted read leaves it open for
// the next round.
static void collect(int *fd, std::string *into) {
    char bytes[4096];
    const ssize_t count = read(*fd, bytes, sizeof bytes);
    if (count > 0) {
        into->append(bytes, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
        close(*fd);
        *fd = -1;
    }
}

static bool start_piped(const char *path, const char *const argv[], int timeout_ms,
                        piped_program *program) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec drops the child's spare copies at exec: a program still holding the write end
    // of its own input would never see end of file. The copies dup2 makes do not carry the flag,
    // so the standard streams survive.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return false;
    }
    program->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    program->pid = fork();
    if (program->pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvp(path, const_cast<char *const *>(argv));
        // Standard error is the pipe by now, so this message reaches the caller in the result's
        // errors.
        std::fprintf(stderr, "cannot run %s: %s\n", path, std::strerror(errno));
        _exit(127);
    }
    // While the parent kept its own copies of the write ends, the output streams would never reach
    // end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    program->input = in[1];
    program->streams[0] = out[0];
    program->streams[1] = err[0];
    // The input is small; a program that ends early must not kill us with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// Gathers what the program writes until both streams end, ENOUGH says so or
// the time runs out.
static void collect_until(piped_program *program, process_result *result,
                          const std::function<bool(const process_result &)> &enough) {
    std::string *targets[2] = {&result->output, &result->errors};
    while ((program->streams[0] >= 0 || program->streams[1] >= 0) && !enough(*result)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            program->deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // poll ignores a negative descriptor, so a stream that has closed can keep its slot.
        pollfd ready[2] = {{program->streams[0], POLLIN, 0}, {program->streams[1], POLLIN, 0}};
        if (poll(ready, 2, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, not just POLLIN: a hang-up with no data left must also be read,
            // to meet end of file and close the stream.
            if (program->streams[i] >= 0 && ready[i].revents != 0) {
                collect(&program->streams[i], targets[i]);
            }
        }
    }
}

static void type_input(piped_program *program, const std::string &input) {
    // A program that stops reading early says why on its own streams.
    write_all(program->input, input.data(), input.size());
    close(program->input);
    program->input = -1;
}

static void end_piped(piped_program *program, process_result *result) {
    collect_until(program, result, [](const process_result &) { return false; });
    // The end is judged by both streams closing, not by the process exiting.
    const bool ended = program->streams[0] < 0 && program->streams[1] < 0;
    for (const int fd : program->streams) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // Must come before waitpid, which has no time limit of its own. The status then stays -1, so a
    // kill by the deadline is not mistaken for the program's own end.
    if (!ended) {
        kill(program->pid, SIGKILL);
    }
    int status = 0;
    waitpid(program->pid, &status, 0);
    if (ended) {
        result->status = status;
    }
}

process_result run_process(const char *path, const char *const argv[], const std::string &input,
                           int timeout_ms) {
    process_result result{-1, {}, {}};
    piped_program program;
    if (!start_piped(path, argv, timeout_ms, &program)) {
        return result;
    }
    type_input(&program, input);
    end_piped(&program, &result);
    return result;
}

process_result run_process_after_output(const char *path, const char *const argv[],
                                        const std::string &awaited, const std::string &input,
                                        int timeout_ms, std::string *output_before_input) {
    process_result result{-1, {}, {}};
    piped_program program;
    if (!start_piped(path, argv, timeout_ms, &program)) {
        return result;
    }
    // If the text never comes, the input is still sent once the streams end or time runs out.
    collect_until(&program, &result, [&awaited](const process_result &so_far) {
        return so_far.output.find(awaited) != std::string::npos;
    });
    *output_before_input = result.output;
    type_input(&program, input);
    end_piped(&program, &result);
    return result;
}

bool installed(const char *program) {
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        // An empty PATH entry is skipped. With "/bin:/opt", start goes 0, 5, then 10, which is
        // past the size of 9 and ends the loop.
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace harness

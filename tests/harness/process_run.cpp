#include "harness/process_run.hpp"

#include "harness/fd_io.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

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

process_result run_process(const char *path, const char *const argv[], const std::string &input,
                           int timeout_ms) {
    process_result result{-1, {}, {}};
    int in[2];
    int out[2];
    int err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvp(path, const_cast<char *const *>(argv));
        std::fprintf(stderr, "cannot run %s: %s\n", path, std::strerror(errno));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input is small; a program that ends early must not kill us with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // A program that stops reading early says why on its own streams.
    write_all(in[1], input.data(), input.size());
    close(in[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int streams[2] = {out[0], err[0]};
    std::string *targets[2] = {&result.output, &result.errors};
    while (streams[0] >= 0 || streams[1] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready[2] = {{streams[0], POLLIN, 0}, {streams[1], POLLIN, 0}};
        if (poll(ready, 2, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i] >= 0 && ready[i].revents != 0) {
                collect(&streams[i], targets[i]);
            }
        }
    }
    for (const int fd : streams) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (streams[0] >= 0 || streams[1] >= 0) {
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (streams[0] < 0 && streams[1] < 0) {
        result.status = status;
    }
    return result;
}

} // namespace harness

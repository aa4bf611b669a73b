/*
 * Runs Xvfb as a child and learns through a pipe which display number it took. DISPLAY is set only
 * once that number has come, so programs started afterwards inherit it. A failed start goes
 * through stop_x_server too, which ends and reaps the child and resets the struct.
 */
#include "realterm/x_server.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace realterm {

static constexpr int START_TIMEOUT_MS = 10000;

bool start_x_server(x_server *server) {
    int number_pipe[2];
    // O_CLOEXEC closes both ends in the server at exec; the copy that dup2 makes on descriptor 3
    // lacks the flag and stays open.
    if (pipe2(number_pipe, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Xvfb writes the display number it took to this descriptor.
        dup2(number_pipe[1], 3);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and a server that died early would
    // not show as end of file.
    close(number_pipe[1]);
    std::string number;
    pollfd ready{number_pipe[0], POLLIN, 0};
    // Read byte by byte up to the line end: "12\n" gives display ":12". The timeout is for each
    // byte.
    while (pid > 0 && poll(&ready, 1, START_TIMEOUT_MS) == 1) {
        char byte = 0;
        const ssize_t count = read(number_pipe[0], &byte, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count != 1 || byte == '\n') {
            break;
        }
        number += byte;
    }
    close(number_pipe[0]);
    *server = x_server{pid, ":" + number};
    if (pid < 0 || number.empty()) {
        stop_x_server(server);
        return false;
    }
    setenv("DISPLAY", server->display.c_str(), 1);
    return true;
}

void stop_x_server(x_server *server) {
    if (server->pid > 0) {
        kill(server->pid, SIGTERM);
        waitpid(server->pid, nullptr, 0);
    }
    *server = x_server{};
}

} // namespace realterm

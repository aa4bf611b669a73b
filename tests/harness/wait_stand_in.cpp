// A program that waits for its standard input the way its argument names, for
// the tests of the harness's watch on where a program waits. What comes is
// read and the wait begins again; it ends at the end of its input.

#include <cstring>
#include <poll.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A time limit long enough never to run out during a test.
constexpr int LIMIT_MS = 60000;

void wait_in_read() {}

void wait_in_poll() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, -1);
}

void wait_in_poll_with_limit() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, LIMIT_MS);
}

void wait_in_ppoll() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    ppoll(&input, 1, nullptr, nullptr);
}

fd_set input_set() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(STDIN_FILENO, &set);
    return set;
}

// The C library's select is pselect6 on some systems: this is the call itself.
void wait_in_select() {
    fd_set set = input_set();
#ifdef SYS_select
    syscall(SYS_select, STDIN_FILENO + 1, &set, nullptr, nullptr, nullptr);
#else
    select(STDIN_FILENO + 1, &set, nullptr, nullptr, nullptr);
#endif
}

void wait_in_pselect() {
    fd_set set = input_set();
    pselect(STDIN_FILENO + 1, &set, nullptr, nullptr, nullptr, nullptr);
}

void wait_in_select_with_limit() {
    fd_set set = input_set();
    timeval limit{LIMIT_MS / 1000, 0};
    select(STDIN_FILENO + 1, &set, nullptr, nullptr, &limit);
}

// A wait with no limit on a descriptor that is not standard input.
void wait_in_select_elsewhere() {
    int never[2];
    if (pipe(never) != 0) {
        return;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(never[0], &set);
    select(never[0] + 1, &set, nullptr, nullptr, nullptr);
}

struct wait_kind {
    const char *name;
    void (*wait)();
};

constexpr wait_kind WAIT_KINDS[] = {
    {"read", wait_in_read},
    {"poll", wait_in_poll},
    {"poll-with-limit", wait_in_poll_with_limit},
    {"ppoll", wait_in_ppoll},
    {"select", wait_in_select},
    {"pselect", wait_in_pselect},
    {"select-with-limit", wait_in_select_with_limit},
    {"select-elsewhere", wait_in_select_elsewhere},
};

} // namespace

int main(int argument_count, char **arguments) {
    if (argument_count != 2) {
        return 2;
    }
    for (const wait_kind &kind : WAIT_KINDS) {
        if (std::strcmp(arguments[1], kind.name) != 0) {
            continue;
        }
        for (;;) {
            kind.wait();
            char bytes[64];
            if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) {
                return 0;
            }
        }
    }
    return 2;
}

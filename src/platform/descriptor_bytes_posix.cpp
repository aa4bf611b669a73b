#ifndef _WIN32

#include "platform/descriptor_bytes_posix.hpp"
#include "reader/timed_wait.hpp"

#include <cerrno>
#include <ctime>
#include <sys/select.h>
#include <unistd.h>

namespace platform {

unsigned long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000 +
           static_cast<unsigned long long>(now.tv_nsec / 1000000);
}

// select, not poll: poll answers POLLNVAL on a terminal opened as /dev/tty on
// macOS.
int wait_readable(int fd, int milliseconds) {
    const unsigned long long started = monotonic_ms();
    for (int left = milliseconds;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval limit{left / 1000, left % 1000 * 1000};
        const int count =
            ::select(fd + 1, &readable, nullptr, nullptr, milliseconds < 0 ? nullptr : &limit);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
        // Interrupted: only what is left of the time, so that signals coming
        // faster than the wait cannot keep it from ending.
        if (milliseconds >= 0) {
            left =
                static_cast<int>(reader::milliseconds_left(started, monotonic_ms(), milliseconds));
        }
    }
}

long read_descriptor(void *context, unsigned char *into, std::size_t room) {
    const int fd = *static_cast<const int *>(context);
    for (;;) {
        const ssize_t count = ::read(fd, into, room);
        if (count >= 0) {
            return static_cast<long>(count);
        }
        // An input an earlier program left non-blocking is waited on, not
        // changed: its flags belong to everyone who shares it.
        const bool would_block = errno == EAGAIN || errno == EWOULDBLOCK;
        if (errno != EINTR && !(would_block && wait_readable(fd, NO_TIME_LIMIT) > 0)) {
            return -1;
        }
    }
}

unsigned long long descriptor_clock(void *) {
    return monotonic_ms();
}

bool wait_descriptor(void *context, int milliseconds) {
    // A failed wait lets the read find out what is wrong.
    return wait_readable(*static_cast<const int *>(context), milliseconds) != 0;
}

} // namespace platform

#endif

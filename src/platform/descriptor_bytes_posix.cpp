#ifndef _WIN32

#include "platform/descriptor_bytes_posix.hpp"

#include <cerrno>
#include <sys/select.h>
#include <unistd.h>

namespace platform {

// select, not poll: poll answers POLLNVAL on a terminal opened as /dev/tty on
// macOS.
int wait_readable(int fd, int milliseconds) {
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval limit{milliseconds / 1000, milliseconds % 1000 * 1000};
        const int count =
            ::select(fd + 1, &readable, nullptr, nullptr, milliseconds < 0 ? nullptr : &limit);
        if (count >= 0 || errno != EINTR) {
            return count;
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

bool wait_descriptor(void *context, int milliseconds) {
    // A failed wait lets the read find out what is wrong.
    return wait_readable(*static_cast<const int *>(context), milliseconds) != 0;
}

} // namespace platform

#endif

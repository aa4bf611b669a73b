/*
 * Repeats the system's write and read until the whole length has moved, since one call may move
 * fewer bytes than asked. Both stop at the first error that is not an interrupting signal, and a
 * length of zero succeeds without a call.
 */
#include "harness/fd_io.hpp"

#include <cerrno>
#include <unistd.h>

namespace harness {

bool write_all(int fd, const void *bytes, std::size_t length) {
    const char *next = static_cast<const char *>(bytes);
    while (length > 0) {
        const ssize_t written = write(fd, next, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        next += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool read_all(int fd, void *bytes, std::size_t length) {
    char *next = static_cast<char *>(bytes);
    while (length > 0) {
        const ssize_t count = read(fd, next, length);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero is end of file; bytes already read stay in the buffer.
        if (count <= 0) {
            return false;
        }
        next += count;
        length -= static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace harness

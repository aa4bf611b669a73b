// Bytes from a file descriptor, for the key reader: the blocking read and the
// bounded wait, on a terminal, a pipe or a file alike.
#pragma once

#include <cstddef>

namespace platform {

// Waits for bytes on FD, for MILLISECONDS or, when negative, with no limit:
// select's count, 0 when the time ran out, negative when the wait failed.
int wait_readable(int fd, int milliseconds);

inline constexpr int NO_TIME_LIMIT = -1;

// The byte_source functions; CONTEXT points to the descriptor.
long read_descriptor(void *context, unsigned char *into, std::size_t room);
bool wait_descriptor(void *context, int milliseconds);

} // namespace platform

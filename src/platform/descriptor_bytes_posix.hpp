// Bytes from a file descriptor, for the key reader: the blocking read and the
// bounded wait, on a terminal, a pipe or a file alike.
#pragma once

#include <cstddef>

namespace platform {

// Waits for bytes on FD, for MILLISECONDS or, when negative, with no limit:
// select's count, 0 when the time ran out, negative when the wait failed. A
// signal does not start the time again. Async-signal-safe.
int wait_readable(int fd, int milliseconds);

inline constexpr int NO_TIME_LIMIT = -1;

// Milliseconds on a clock that never goes back. Async-signal-safe.
unsigned long long monotonic_ms();

// The byte_source functions; CONTEXT points to the descriptor (the clock
// takes none).
long read_descriptor(void *context, unsigned char *into, std::size_t room);
bool wait_descriptor(void *context, int milliseconds);
unsigned long long descriptor_clock(void *context);

} // namespace platform

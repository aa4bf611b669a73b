// Whole-buffer reads and writes on descriptors, retried across signals.
#pragma once

#include <cstddef>

namespace harness {

// False when the descriptor failed or closed before all bytes went.
bool write_all(int fd, const void *bytes, std::size_t length);

// False when the descriptor failed or closed before all bytes came.
bool read_all(int fd, void *bytes, std::size_t length);

} // namespace harness

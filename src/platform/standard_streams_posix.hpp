// The standard streams of a POSIX process, made safe to open descriptors beside.
#pragma once

namespace platform {

// Opens /dev/null on each of standard input, output and error that is closed,
// so that no descriptor opened later takes one of their numbers.
void fill_closed_standard_streams();

} // namespace platform

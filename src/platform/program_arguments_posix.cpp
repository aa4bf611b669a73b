#ifndef _WIN32

#include "platform/program_arguments.hpp"

namespace platform {

// The bytes as typed are the program's text: nothing to read again.
void read_program_arguments(int *, char ***) {}

} // namespace platform

#endif

// What the kernel says of a running program in /proc/PID/status.
#pragma once

#include <sys/types.h>

namespace harness {

// The number of the FIELD line ("VmRSS", "VmHWM", "voluntary_ctxt_switches",
// ...), or -1 when there is no such line or no such program.
long status_field(pid_t program, const char *field);

} // namespace harness

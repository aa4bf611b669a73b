// Runs of the native program under strace, which can make a call of the
// program take a signal or take longer.
#pragma once

#include "harness/process_run.hpp"
#include "harness/program_under_test.hpp"

#include <sys/wait.h>

namespace e2e {

// strace is installed, and may trace here (a container may forbid it).
inline bool strace_can_trace() {
    const char *const argv[] = {"strace", "-o", "/dev/null", "true", nullptr};
    const harness::process_result result =
        harness::run_process(argv[0], argv, "", harness::run_timeout_ms());
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

} // namespace e2e

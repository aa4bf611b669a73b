// The real program with its standard streams on pipes, for runs that need no
// terminal: the command line, start-up errors, keys from a file.
#pragma once

#include <string>

namespace harness {

struct process_result {
    int status; // wait status, or -1 when it did not end in time
    std::string output;
    std::string errors;
};

// Runs the program at PATH (looked up in PATH when it has no slash) with ARGV
// and INPUT on its standard input, which is then closed.
process_result run_process(const char *path, const char *const argv[], const std::string &input,
                           int timeout_ms);

} // namespace harness

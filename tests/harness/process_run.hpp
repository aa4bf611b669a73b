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

// As run_process, but INPUT goes in only once the program's standard output
// holds AWAITED (or the time ran out), as a user types after the prompt;
// OUTPUT_BEFORE_INPUT is what it had written by then.
process_result run_process_after_output(const char *path, const char *const argv[],
                                        const std::string &awaited, const std::string &input,
                                        int timeout_ms, std::string *output_before_input);

// True when PROGRAM is found in PATH.
bool installed(const char *program);

} // namespace harness

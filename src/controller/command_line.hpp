// The command line: HOST [blokan|snake], or --help, -h or --version alone.
#pragma once

#include <cstdio>

namespace controller {

struct run_settings {
    const char *host;     // argument 1 as given, resolved later
    const char *mode_tag; // one of the link's two mode tags
};

// The host and mode of the run. --help, -h or --version as the only argument
// prints what it asks for on standard output and ends the process with status
// 0; any other command line that is not one of the allowed forms ends it
// through usage_exit.
run_settings select_mode_tag(int argument_count, char **arguments);

// The keys and their commands, as --help shows them after the usage line.
void write_keys_help(std::FILE *out);

// Writes the usage line to standard error and ends the process with status 1.
[[noreturn]] void usage_exit(const char *program_name);

} // namespace controller

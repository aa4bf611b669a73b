// The command line as the program's own text. Windows hands a program its
// arguments in the system's code page, which loses every character outside
// it: there the command line is read wide and given as UTF-8.
#pragma once

namespace platform {

// Replaces main's arguments with the program's own text of them (on POSIX
// they are that already). The replacement lasts for the whole run.
void read_program_arguments(int *argument_count, char ***arguments);

} // namespace platform

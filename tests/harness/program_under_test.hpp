// The program the end-to-end suites drive, and the addresses they listen on.
// The same suites run the native program and, through a launcher, the Windows
// program under Wine.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace harness {

// The argument vector that runs the program with ARGUMENTS, null-terminated;
// its first entry is what to execute. KEYREMOTE_LAUNCHER, when set, names a
// command that runs another build of the program with the arguments it gets.
std::vector<const char *> program_arguments(std::initializer_list<const char *> arguments);

// True when a launcher stands between the suite and the program.
bool program_is_launched();

// 127.0.0.NUMBER for the native program, 127.0.1.NUMBER for a launched one,
// so that the two runs of the suites never share an address.
std::string test_address(int number);

// TEXT as the native program writes it: Windows programs end lines with CR LF.
std::string with_native_line_ends(std::string text);

// The printed characters of what a console drew, without its control
// sequences and without blanks, which Wine's console draws as cursor moves.
std::string printed_characters(const std::string &drawn);

// How long the program may take to start and end: Wine sets itself up first.
int run_timeout_ms();

} // namespace harness

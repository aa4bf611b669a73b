// The program the end-to-end suites drive, and the addresses they listen on.
// The same suites run the native program and, through a launcher, others.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace harness {

// The argument vector that runs the program with ARGUMENTS, null-terminated;
// its first entry is what to execute. KEYREMOTE_PROGRAM names another program
// and KEYREMOTE_LAUNCHER a command to run it with.
std::vector<const char *> program_arguments(std::initializer_list<const char *> arguments);

// True when a launcher stands between the suite and the program.
bool program_is_launched();

// 127.0.B.NUMBER, where B is KEYREMOTE_ADDRESS_BLOCK (0 by default), so that
// two runs of the suites never share an address.
std::string test_address(int number);

} // namespace harness

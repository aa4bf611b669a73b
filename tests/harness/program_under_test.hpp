// The program the end-to-end suites drive, and the addresses they listen on.
// The same suites run the native program and, through a launcher setting in
// the environment, the other builds of it:
//   KEYREMOTE_LAUNCHER=command       a command that runs another build with the
//                                    arguments it gets (Wine and the Windows build)
//   KEYREMOTE_TEST_PROGRAM=file      an executable that stands in for the built
//   KEYREMOTE_TEST_MONITOR=file      program (or monitor) and behaves as it does,
//                                    its own name included: a statically linked
//                                    build, or a runner that starts one under an
//                                    emulator
//   KEYREMOTE_EMULATOR=name          an emulator (qemu-user) runs the program
//   KEYREMOTE_ADDRESS_BLOCK=N        the third byte of the addresses the tests
//                                    take (free_address.hpp), one block per
//                                    setting, so that each run's addresses say
//                                    which run they belong to
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace harness {

// What the suites run: the built programs unless the setting names others.
const char *program_path();
const char *monitor_path();

// The argument vector that runs the program with ARGUMENTS, null-terminated;
// its first entry is what to execute: the launcher, when one is set.
std::vector<const char *> program_arguments(std::initializer_list<const char *> arguments);

// True when a launcher stands between the suite and the program.
bool program_is_launched();

// False when the program is not the native build: a statically linked
// program (or the emulator that runs it) loads no library that could be
// preloaded, nor does the Windows build.
bool preloads_reach_program();

// True when an emulator runs the program: the signal numbers it keeps for its
// own use do not reach the program as they are sent.
bool program_is_emulated();

// The third byte of the test addresses, 127.0.BLOCK.N: 0 for the native
// program, 1 by default for a launched one, else the setting's own (2 to 3).
int address_block();

// TEXT as the native program writes it: Windows programs end lines with CR LF.
std::string with_native_line_ends(std::string text);

// The printed characters of what a console drew, without its control
// sequences and without blanks, which Wine's console draws as cursor moves.
std::string printed_characters(const std::string &drawn);

// The columns of TEXT's widest line: help meant for an 80-column terminal
// must stay below 80, or its last character wraps onto a line of its own in
// a pane one column narrower.
std::size_t widest_line(const std::string &text);

// How long the program may take to start and end: Wine sets itself up first.
int run_timeout_ms();

} // namespace harness

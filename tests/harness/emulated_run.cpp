// Stands in for a program built for another processor: runs it under a user
// mode emulator with the argument vector this runner got, its name included,
// so that the suites see what the program would do if run directly.
// EMULATOR and PROGRAM are fixed when the runner is built.
#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argument_count, char **arguments) {
    // qemu's -0 sets the emulated program's own name.
    std::vector<const char *> argv{EMULATOR, "-0", arguments[0], PROGRAM};
    argv.insert(argv.end(), arguments + 1, arguments + argument_count);
    argv.push_back(nullptr);
    execv(EMULATOR, const_cast<char *const *>(argv.data()));
    std::perror(EMULATOR);
    return 127;
}

#ifdef _WIN32

#include "platform/program_arguments.hpp"

#include <cstddef>
#include <windows.h>

#include <shellapi.h>

namespace platform {

// A command line holds 32767 characters at most: as UTF-8 each takes up to
// three bytes, and every argument a terminator and at least one character or
// a blank besides.
static constexpr int COMMAND_LINE_CHARACTERS = 32768;
static constexpr int MOST_ARGUMENTS = COMMAND_LINE_CHARACTERS / 2 + 1;
static char argument_text[4 * COMMAND_LINE_CHARACTERS];
static char *argument_vector[MOST_ARGUMENTS + 1];

// Where the wide command line cannot be read or held, the C runtime's
// arguments stay.
void read_program_arguments(int *argument_count, char ***arguments) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return;
    }
    int held = 0;
    int used = 0;
    while (held < count && held < MOST_ARGUMENTS) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide[held], -1, argument_text + used,
                                static_cast<int>(sizeof argument_text) - used, nullptr, nullptr);
        if (bytes == 0) {
            break;
        }
        argument_vector[held++] = argument_text + used;
        used += bytes;
    }
    LocalFree(wide);
    if (held == count) {
        argument_vector[held] = nullptr;
        *argument_count = count;
        *arguments = argument_vector;
    }
}

} // namespace platform

#endif

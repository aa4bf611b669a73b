/*
 * Turns environment settings into what the suites run: the paths, the argument vector, the address
 * block and the time limit. The settings are looked up afresh on each call, through one helper.
 * The remaining functions work only on text, bringing captured output into a comparable form or
 * measuring it.
 */
#include "harness/program_under_test.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace harness {

// The highest third address byte any setting may use: 127.0.0.0-127.0.4.255.
constexpr int LAST_ADDRESS_BLOCK = 4;

// A variable set to an empty string counts as unset, so callers fall back to their defaults and
// never get an empty string.
static const char *setting(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

static const char *launcher() {
    return setting("KEYREMOTE_LAUNCHER");
}

const char *program_path() {
    const char *stand_in = setting("KEYREMOTE_TEST_PROGRAM");
    return stand_in != nullptr ? stand_in : KEYREMOTE_BUILT_PROGRAM;
}

const char *monitor_path() {
    const char *stand_in = setting("KEYREMOTE_TEST_MONITOR");
    return stand_in != nullptr ? stand_in : KEYREMOTE_BUILT_MONITOR;
}

bool program_is_launched() {
    return launcher() != nullptr;
}

bool preloads_reach_program() {
    return !program_is_launched() && setting("KEYREMOTE_TEST_PROGRAM") == nullptr;
}

bool program_is_emulated() {
    return setting("KEYREMOTE_EMULATOR") != nullptr;
}

// A launcher takes the program's place in the first entry and the program's path is not passed on.
// The vector holds bare pointers, so the strings must outlive it.
std::vector<const char *> program_arguments(std::initializer_list<const char *> arguments) {
    std::vector<const char *> argv{program_is_launched() ? launcher() : program_path()};
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    return argv;
}

int address_block() {
    const char *block = setting("KEYREMOTE_ADDRESS_BLOCK");
    if (block == nullptr) {
        return program_is_launched() ? 1 : 0;
    }
    char *end = nullptr;
    const long number = std::strtol(block, &end, 10);
    // strtol stops at the first character it cannot use, so "2x" leaves end at the x and is
    // refused. Text with no digits leaves end at its start, and that is refused too because the
    // setting is not empty.
    if (*end != '\0' || number < 0 || number > LAST_ADDRESS_BLOCK) {
        // An address outside the blocks could be another run's, or not loopback's.
        std::fprintf(stderr, "KEYREMOTE_ADDRESS_BLOCK=%s: not a block from 0 to %d\n", block,
                     LAST_ADDRESS_BLOCK);
        std::abort();
    }
    return static_cast<int>(number);
}

std::string with_native_line_ends(std::string text) {
    // Removes just the CR and searches on from the LF that moved into its place, so CR CR LF
    // becomes CR LF, not LF.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

std::string printed_characters(const std::string &drawn) {
    std::string printed;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(drawn[at]);
        if (byte == 0x1b && at + 1 < drawn.size() && drawn[at + 1] == '[') {
            // A control sequence runs to its final byte, 0x40-0x7E.
            at += 2;
            // Stops on the final byte, which the for loop's step then skips: ESC [ 3 1 m A leaves
            // only A.
            while (at < drawn.size() && (drawn[at] < 0x40 || drawn[at] > 0x7e)) {
                ++at;
            }
        } else if (byte > 0x20 && byte != 0x7f) {
            // Bytes of UTF-8 letters are 0x80 or above and get here thanks to the unsigned copy;
            // as signed chars they would compare below 0x20 and be dropped.
            printed += drawn[at];
        }
    }
    return printed;
}

std::size_t widest_line(const std::string &text) {
    std::size_t widest = 0;
    std::size_t start = 0;
    // A newline at the very end opens no further line, while a last line without one still counts:
    // "ab\nabcd" gives 4.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        widest = std::max(widest, end - start);
        start = end + 1;
    }
    return widest;
}

int run_timeout_ms() {
    return program_is_launched() ? 60000 : 10000;
}

} // namespace harness

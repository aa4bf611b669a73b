#include "harness/program_under_test.hpp"

#include <cstdlib>

namespace harness {

static const char *launcher() {
    const char *value = std::getenv("KEYREMOTE_LAUNCHER");
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

bool program_is_launched() {
    return launcher() != nullptr;
}

std::vector<const char *> program_arguments(std::initializer_list<const char *> arguments) {
    std::vector<const char *> argv{program_is_launched() ? launcher() : KEYREMOTE_PROGRAM};
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    return argv;
}

std::string test_address(int number) {
    return std::string(program_is_launched() ? "127.0.1." : "127.0.0.") + std::to_string(number);
}

std::string with_native_line_ends(std::string text) {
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
            while (at < drawn.size() && (drawn[at] < 0x40 || drawn[at] > 0x7e)) {
                ++at;
            }
        } else if (byte > 0x20 && byte != 0x7f) {
            printed += drawn[at];
        }
    }
    return printed;
}

int run_timeout_ms() {
    return program_is_launched() ? 60000 : 10000;
}

} // namespace harness

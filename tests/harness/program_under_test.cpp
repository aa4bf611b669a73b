#include "harness/program_under_test.hpp"

#include <cstdlib>

namespace harness {

static const char *setting(const char *name, const char *fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

bool program_is_launched() {
    return setting("KEYREMOTE_LAUNCHER", nullptr) != nullptr;
}

std::vector<const char *> program_arguments(std::initializer_list<const char *> arguments) {
    std::vector<const char *> argv;
    if (program_is_launched()) {
        argv.push_back(setting("KEYREMOTE_LAUNCHER", nullptr));
    }
    argv.push_back(setting("KEYREMOTE_PROGRAM", KEYREMOTE_PROGRAM));
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    return argv;
}

std::string test_address(int number) {
    return std::string("127.0.") + setting("KEYREMOTE_ADDRESS_BLOCK", "0") + "." +
           std::to_string(number);
}

} // namespace harness

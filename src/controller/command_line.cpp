#include "controller/command_line.hpp"

#include "controller/exit_status.hpp"
#include "link/control_datagram.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace controller {

void usage_exit(const char *program_name) {
    std::fprintf(stderr, "usage:  %s ipaddress [blokan|snake] \n", program_name);
    std::exit(EXIT_STATUS);
}

run_settings select_mode_tag(int argument_count, char **arguments) {
    if (argument_count != 2 && argument_count != 3) {
        usage_exit(argument_count > 0 ? arguments[0] : "");
    }
    run_settings settings{arguments[1], control_link::MODE_TAG_BLOKAN};
    if (argument_count == 3) {
        for (const control_link::mode_name &mode : control_link::MODE_NAMES) {
            if (std::strcmp(arguments[2], mode.keyword) == 0) {
                settings.mode_tag = mode.mode_tag;
                return settings;
            }
        }
        usage_exit(arguments[0]);
    }
    return settings;
}

} // namespace controller

/*
 * Parses the command line, which may end the process itself, then exits with the loop's status.
 */
#include "controller/command_line.hpp"
#include "controller/control_loop.hpp"

#include <cstdlib>

int main(int argument_count, char **arguments) {
    const controller::run_settings settings =
        controller::select_mode_tag(argument_count, arguments);
    std::exit(controller::run_control_loop(settings.host, settings.mode_tag));
}

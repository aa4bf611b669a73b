/*
 * Settles the arguments, then exits with the control loop's result; help and usage errors end the
 * process before the loop starts.
 */
#include "controller/command_line.hpp"
#include "controller/control_loop.hpp"
#include "platform/program_arguments.hpp"

#include <cstdlib>

int main(int argument_count, char **arguments) {
    platform::read_program_arguments(&argument_count, &arguments);
    const controller::run_settings settings =
        controller::select_mode_tag(argument_count, arguments);
    std::exit(controller::run_control_loop(settings.host, settings.mode_tag));
}

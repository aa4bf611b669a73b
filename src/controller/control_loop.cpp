/*
 * Runs one session in a fixed order: link, socket, message, key input, help line, then a loop that
 * sends one datagram per bound key. The mode tag goes into the message once, and each key then
 * supplies only its command letter.
 */
#include "controller/control_loop.hpp"

#include "controller/exit_status.hpp"
#include "controller/key_binding.hpp"
#include "controller/key_wait.hpp"
#include "link/control_datagram.hpp"
#include "link/udp_link.hpp"

#include <cstdio>
#include <cstdlib>

namespace controller {

static constexpr char HELP_LINE[] =
    "Press S to start, use cursor keys to move, Press SPACE to drop, ESC to quit";

int run_control_loop(const char *host, const char *mode_tag) {
    if (control_link::link_start() != 0) {
        return EXIT_STATUS;
    }
    sockaddr_in peer;
    const control_link::socket_handle socket = control_link::open_peer_socket(host, &peer);
    if (socket < 0) {
        std::exit(EXIT_STATUS);
    }
    control_link::message_buffer message;
    control_link::prepare_message(&message, mode_tag);
    // Comes before the help line because it flushes old input and lets the first wait skip its own
    // flush.
    prepare_key_waits();
    std::puts(HELP_LINE);
    // Seen at once by whatever reads our output, terminal or not.
    std::fflush(stdout);

    for (;;) {
        const decoder::virtual_key key = wait_key_down();
        // Ended input leaves the loop with no quit command sent, unlike ESC.
        if (key == INPUT_ENDED) {
            break;
        }
        const char command_letter = command_for_key(key);
        if (command_letter == NO_COMMAND) {
            continue;
        }
        control_link::send_command(socket, control_link::compose_command(&message, command_letter),
                                   &peer);
        // Tested after the send, so that the quit command goes out first.
        if (key == QUIT_KEY) {
            break;
        }
    }
    control_link::link_close(socket);
    return EXIT_STATUS;
}

} // namespace controller

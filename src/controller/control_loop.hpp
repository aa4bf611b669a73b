// The run: link up, key help, one datagram per bound key until ESC.
#pragma once

namespace controller {

// Runs the whole session with the peer and yields the exit status. Ends the
// process at once when the link cannot be brought up.
int run_control_loop(const char *host, const char *mode_tag);

} // namespace controller

// A display server of the test's own: Xvfb on the first free display number,
// which it picks itself, so that parallel tests never share a display.
#pragma once

#include <string>
#include <sys/types.h>

namespace realterm {

struct x_server {
    pid_t pid = -1;
    std::string display; // ":N", what DISPLAY is set to
};

// Starts Xvfb and sets DISPLAY for this process and what it starts; false
// when none could start (not installed, or it failed).
bool start_x_server(x_server *server);

void stop_x_server(x_server *server);

} // namespace realterm

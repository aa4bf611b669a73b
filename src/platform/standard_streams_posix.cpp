#ifndef _WIN32

#include "platform/standard_streams_posix.hpp"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace platform {

// A socket is a descriptor like the standard streams: one closed at start
// would hand its number to the socket (or to whatever opens first), and
// keyremote would read its own socket as its input or write its help line
// into it. Each closed one becomes /dev/null instead: an input that has ended,
// output that goes nowhere. Where /dev/null cannot be opened, it stays closed.
void fill_closed_standard_streams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Takes the lowest free number: this one, as the ones below are open.
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

} // namespace platform

#endif

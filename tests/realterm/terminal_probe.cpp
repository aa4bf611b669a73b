// Run inside a terminal emulator: asks the terminal for its keyboard
// protocol flags and prints what it answered, so that a test can compare the
// terminal before and after the program. A terminal that does not speak the
// protocol answers only the device-attributes question that follows.

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

static constexpr int ANSWER_TIMEOUT_MS = 5000;

// The flags of a "CSI ? flags u" answer in REPLY, or -1 when there is none.
static int keyboard_flags(const std::string &reply) {
    for (std::size_t at = reply.find("\x1b[?"); at != std::string::npos;
         at = reply.find("\x1b[?", at + 1)) {
        std::size_t end = at + 3;
        while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9') {
            ++end;
        }
        if (end > at + 3 && end < reply.size() && reply[end] == 'u') {
            return std::stoi(reply.substr(at + 3, end - at - 3));
        }
    }
    return -1;
}

// True once REPLY holds a whole device-attributes answer, "CSI ? ... c".
static bool has_attributes(const std::string &reply) {
    const std::size_t at = reply.find("\x1b[?");
    for (std::size_t end = at; at != std::string::npos && end < reply.size(); ++end) {
        if (reply[end] == 'c') {
            return true;
        }
    }
    return false;
}

int main() {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    termios saved{};
    if (terminal < 0 || tcgetattr(terminal, &saved) != 0) {
        std::puts("no terminal");
        return 1;
    }
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(terminal, TCSANOW, &quiet);
    static const char question[] = "\x1b[?u\x1b[c";
    std::string reply;
    if (write(terminal, question, sizeof question - 1) == sizeof question - 1) {
        pollfd ready{terminal, POLLIN, 0};
        char bytes[256];
        while (!has_attributes(reply) && poll(&ready, 1, ANSWER_TIMEOUT_MS) == 1) {
            const ssize_t count = read(terminal, bytes, sizeof bytes);
            if (count <= 0) {
                break;
            }
            reply.append(bytes, static_cast<std::size_t>(count));
        }
    }
    tcsetattr(terminal, TCSANOW, &saved);
    const int flags = keyboard_flags(reply);
    if (flags >= 0) {
        std::printf("keyboard flags %d\n", flags);
    } else if (has_attributes(reply)) {
        std::puts("no keyboard protocol");
    } else {
        std::puts("no answer");
    }
    return 0;
}

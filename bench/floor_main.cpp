// The floor: the least any program doing keyremote's job must spend here. One
// blocking read of the terminal and one sendto of three bytes per key; no
// decoding, no flush. ESC ends it. It prints the same help line, so that
// start-up can be compared too.

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

int main(int argument_count, char **arguments) {
    if (argument_count != 2) {
        std::fprintf(stderr, "usage: keyremote-floor ipaddress\n");
        return 1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(2424);
    if (inet_pton(AF_INET, arguments[1], &peer.sin_addr) != 1) {
        return 1;
    }
    const int socket_fd = socket(AF_INET, SOCK_DGRAM, 0);
    termios saved;
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios keys = saved;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    std::puts("Press S to start, use cursor keys to move, Press SPACE to drop, ESC to quit");
    std::fflush(stdout);
    unsigned char key = 0;
    while (read(STDIN_FILENO, &key, 1) == 1) {
        sendto(socket_fd, key == 0x1B ? "gTq" : "gTs", 3, 0,
               reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
        if (key == 0x1B) {
            break;
        }
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    return 1;
}

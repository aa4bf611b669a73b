// keyremote-monitor [address]: the game's side of the wire, for the people who
// set up, debug or write a game. Listens on UDP port 2424 and prints one line
// per datagram: when it came, from where, and what it says.

#include "link/address_text.hpp"
#include "link/control_datagram.hpp"
#include "monitor/datagram_text.hpp"
#include "platform/sockets.hpp"
#include "version.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr char PROGRAM[] = "keyremote-monitor";
constexpr char USAGE[] = "usage: keyremote-monitor [address]\n"
                         "       keyremote-monitor --help | -h | --version\n"
                         "Prints every datagram that arrives on UDP port 2424 of the address\n"
                         "(every IPv4 interface when none is given). Ctrl-C ends it.\n";
constexpr int FAILURE = 1;

// Big enough for any UDP payload over IPv4 (65,507 bytes).
unsigned char payload[65536];

// "HH:MM:SS.mmm" in local time.
void format_arrival(char *text, std::size_t size) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char clock[16] = "??:??:??";
    if (const std::tm *local = std::localtime(&seconds)) {
        std::strftime(clock, sizeof clock, "%H:%M:%S", local);
    }
    std::snprintf(text, size, "%s.%03d", clock, static_cast<int>(milliseconds));
}

// "A.B.C.D:PORT" of an IPv4 socket address.
void format_endpoint(const sockaddr_in *endpoint, char *text, std::size_t size) {
    const unsigned long address = ntohl(endpoint->sin_addr.s_addr);
    std::snprintf(text, size, "%lu.%lu.%lu.%lu:%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF,
                  static_cast<unsigned>(ntohs(endpoint->sin_port)));
}

// The system's reason for the last socket failure, and its code, which is
// all there is where the system has no text for it.
void report_failure(const char *what, const char *where) {
    const int code = platform::last_socket_error();
    char reason[1024];
    platform::socket_error_text(code, reason, sizeof reason);
    std::fprintf(stderr, "%s: %s %s: %s (error %d)\n", PROGRAM, what, where,
                 reason[0] != '\0' ? reason : "unknown error", code);
}

} // namespace

int main(int argument_count, char **arguments) {
    // As for keyremote: asked for only as the sole argument, which no address
    // can be, since none starts with '-'.
    if (argument_count == 2 &&
        (std::strcmp(arguments[1], "-h") == 0 || std::strcmp(arguments[1], "--help") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argument_count == 2 && std::strcmp(arguments[1], "--version") == 0) {
        std::printf("%s %s\n", PROGRAM, KEYREMOTE_VERSION);
        return 0;
    }
    if (argument_count > 2) {
        std::fputs(USAGE, stderr);
        return FAILURE;
    }
    const char *address_text = argument_count == 2 ? arguments[1] : "0.0.0.0";

    const int start_error = platform::start_sockets();
    if (start_error != 0) {
        std::fprintf(stderr, "%s: WSAStartup failed with error: %d\n", PROGRAM, start_error);
        return FAILURE;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(control_link::CONTROL_PORT);
    // Read as keyremote reads its host, so that the two agree on every text.
    const control_link::address_reading reading = control_link::read_address_text(address_text);
    if (reading.kind != control_link::address_kind::address) {
        std::fprintf(stderr, "%s: not an IPv4 address: %s\n", PROGRAM, address_text);
        return FAILURE;
    }
    local.sin_addr.s_addr = htonl(reading.value);
    char endpoint[32];
    format_endpoint(&local, endpoint, sizeof endpoint);

    const platform::socket_handle socket = platform::open_datagram_socket();
    if (socket < 0) {
        report_failure("cannot open a socket for", endpoint);
        return FAILURE;
    }
    if (platform::bind_socket(socket, &local) != 0) {
        report_failure("cannot listen on", endpoint);
        return FAILURE;
    }
    std::fprintf(stderr, "%s: listening on %s\n", PROGRAM, endpoint);

    for (;;) {
        sockaddr_in sender{};
        const long length = platform::receive_datagram(socket, payload, sizeof payload, &sender);
        if (length < 0) {
            report_failure("cannot receive on", endpoint);
            return FAILURE;
        }
        char arrival[32];
        char from[32];
        char description[monitor::DESCRIPTION_SIZE];
        format_arrival(arrival, sizeof arrival);
        format_endpoint(&sender, from, sizeof from);
        monitor::describe_datagram(payload, static_cast<std::size_t>(length), description,
                                   sizeof description);
        std::printf("%s  %s  %s\n", arrival, from, description);
        // Whoever watches, a terminal or a pipe, sees each datagram as it comes.
        std::fflush(stdout);
    }
}

#include "link/udp_link.hpp"

#include "link/address_text.hpp"
#include "platform/shown_text.hpp"

#include <cstdio>
#include <cstring>

namespace control_link {

int link_start() {
    const int code = platform::start_sockets();
    if (code != 0) {
        std::fprintf(stderr, "WSAStartup failed with error: %d\n", code);
    }
    return code;
}

socket_handle open_peer_socket(const char *host, sockaddr_in *peer) {
    std::memset(peer, 0, sizeof *peer);
    const address_reading reading = read_address_text(host);
    // All ones reads as INADDR_NONE, as inet_addr gives it, so 255.255.255.255
    // goes to the resolver. Refused text goes nowhere, the resolver neither:
    // some read it as the same other address.
    peer->sin_addr.s_addr =
        reading.kind == address_kind::address ? htonl(reading.value) : INADDR_NONE;
    if (reading.kind == address_kind::refused ||
        (peer->sin_addr.s_addr == INADDR_NONE && !resolve_first_ipv4(host, &peer->sin_addr))) {
        platform::show_text(stderr, "cannot resolve host name %s", host);
        return -1;
    }
    peer->sin_family = AF_INET;
    peer->sin_port = htons(CONTROL_PORT);
    const socket_handle socket = platform::open_datagram_socket();
    if (socket < 0) {
        report_socket_error(host);
    }
    return socket;
}

void send_command(socket_handle socket, datagram message, const sockaddr_in *peer) {
    platform::send_datagram(socket, message.bytes, message.length, peer);
}

void link_close(socket_handle socket) {
    platform::close_socket(socket);
}

void report_socket_error(const char *label) {
    platform::report_failed_call(label, platform::last_socket_error());
}

} // namespace control_link

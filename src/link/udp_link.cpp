/*
 * Turns a host name into a peer address with a UDP socket to reach it, and passes ready-made
 * datagrams to the platform layer. A host is tried as a numeric IPv4 address first and goes to the
 * resolver only when that parse fails. No state is kept here: the caller holds the socket and the
 * peer address.
 */
#include "link/udp_link.hpp"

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

bool resolve_first_ipv4(const char *host, in_addr *address) {
    addrinfo hints{};
    // Limits the results to IPv4, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

socket_handle open_peer_socket(const char *host, sockaddr_in *peer) {
    std::memset(peer, 0, sizeof *peer);
    peer->sin_addr.s_addr = inet_addr(host);
    // 255.255.255.255 parses to INADDR_NONE too, so it goes to the resolver.
    if (peer->sin_addr.s_addr == INADDR_NONE && !resolve_first_ipv4(host, &peer->sin_addr)) {
        platform::report_unresolved_host(host);
        return -1;
    }
    peer->sin_family = AF_INET;
    peer->sin_port = htons(CONTROL_PORT);
    const socket_handle socket = platform::open_datagram_socket();
    if (socket < 0) {
        // Reads the last socket error, so no other socket call may come between the failed open
        // and this.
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

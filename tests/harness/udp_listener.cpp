/*
 * Sends and receives test datagrams over IPv4 loopback. send_to_port gets its destination from
 * loopback_endpoint and opens and closes a socket of its own for each datagram, while
 * receive_until_quiet repeats receive_datagram until that returns false. The listening socket
 * belongs to the caller, who passes it in open.
 */
#include "harness/udp_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

bool loopback_endpoint(const char *address, sockaddr_in *endpoint) {
    *endpoint = sockaddr_in{};
    endpoint->sin_family = AF_INET;
    endpoint->sin_port = htons(2424);
    return inet_pton(AF_INET, address, &endpoint->sin_addr) == 1 &&
           (ntohl(endpoint->sin_addr.s_addr) >> 24) == 127;
}

bool receive_datagram(int listener, std::string *datagram, int timeout_ms) {
    pollfd ready{listener, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) != 1) {
        return false;
    }
    char bytes[65536];
    const ssize_t length = recv(listener, bytes, sizeof bytes, 0);
    if (length < 0) {
        return false;
    }
    // A length of zero is an empty datagram, which counts as received.
    datagram->assign(bytes, static_cast<std::size_t>(length));
    return true;
}

bool send_to_port(const char *address, const std::string &datagram) {
    sockaddr_in peer;
    if (!loopback_endpoint(address, &peer)) {
        return false;
    }
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) {
        return false;
    }
    const ssize_t sent = sendto(sender, datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
    close(sender);
    return sent == static_cast<ssize_t>(datagram.size());
}

std::vector<std::string> receive_until_quiet(int listener, int quiet_ms) {
    std::vector<std::string> received;
    std::string datagram;
    while (receive_datagram(listener, &datagram, quiet_ms)) {
        received.push_back(datagram);
    }
    return received;
}

} // namespace harness

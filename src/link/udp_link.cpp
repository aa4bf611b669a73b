#include "link/udp_link.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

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
        std::fprintf(stderr, "cannot resolve host name %s", host);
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

// The label as wide characters: 255 at most, plus the terminator.
static constexpr std::size_t LABEL_CHARACTERS = 256;
static constexpr std::size_t ERROR_TEXT_SIZE = 1024;

void report_socket_error(const char *label) {
    // Taken first: converting the label may change errno.
    const int code = platform::last_socket_error();
    char text[ERROR_TEXT_SIZE];
    platform::socket_error_text(code, text, sizeof text);
    if (text[0] == '\0') {
        std::snprintf(text, sizeof text, "unknown error");
    }
    wchar_t wide_label[LABEL_CHARACTERS];
    if (std::mbstowcs(wide_label, label, LABEL_CHARACTERS - 1) == static_cast<std::size_t>(-1)) {
        // Not text in this locale: shown as typed.
        std::fprintf(stderr, "%s failed with error %d: %s\n", label, code, text);
        return;
    }
    wide_label[LABEL_CHARACTERS - 1] = L'\0';
    std::fwprintf(stderr, platform::SOCKET_ERROR_FORMAT, wide_label, code, text);
}

} // namespace control_link

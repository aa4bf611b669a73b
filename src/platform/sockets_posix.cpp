#ifndef _WIN32

#include "platform/sockets.hpp"
#include "platform/standard_streams_posix.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

// Nothing to start: only the standard streams to make safe for the socket.
int start_sockets() {
    fill_closed_standard_streams();
    return 0;
}

socket_handle open_datagram_socket() {
    return ::socket(AF_INET, SOCK_DGRAM, 0);
}

void send_datagram(socket_handle socket, const char *bytes, std::size_t length,
                   const sockaddr_in *peer) {
    ::sendto(static_cast<int>(socket), bytes, length, 0, reinterpret_cast<const sockaddr *>(peer),
             sizeof *peer);
}

void close_socket(socket_handle socket) {
    ::close(static_cast<int>(socket));
}

int bind_socket(socket_handle socket, const sockaddr_in *address) {
    return ::bind(static_cast<int>(socket), reinterpret_cast<const sockaddr *>(address),
                  sizeof *address);
}

long receive_datagram(socket_handle socket, unsigned char *into, std::size_t room,
                      sockaddr_in *sender) {
    for (;;) {
        socklen_t sender_length = sizeof *sender;
        const ssize_t length = ::recvfrom(static_cast<int>(socket), into, room, 0,
                                          reinterpret_cast<sockaddr *>(sender), &sender_length);
        if (length >= 0 || errno != EINTR) {
            return static_cast<long>(length);
        }
    }
}

int last_socket_error() {
    return errno;
}

void socket_error_text(int code, char *text, std::size_t size) {
    // The XSI strerror_r leaves the buffer as it was when it fails.
    text[0] = '\0';
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char *found = strerror_r(code, text, size);
    if (found != text) {
        std::snprintf(text, size, "%s", found);
    }
#else
    strerror_r(code, text, size);
#endif
}

const wchar_t SOCKET_ERROR_FORMAT[] = L"%ls failed with error %d: %s\n";

} // namespace platform

#endif

#ifndef _WIN32

#include "platform/sockets.hpp"
#include "platform/standard_streams_posix.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unistd.h>

namespace platform {

// Nothing to start: only the standard streams to make safe for the socket.
int start_sockets() {
    fill_closed_standard_streams();
    return 0;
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
        // Set afresh on each pass, because recvfrom reads the room for the address from it and
        // writes the address's real length back.
        socklen_t sender_length = sizeof *sender;
        const ssize_t length = ::recvfrom(static_cast<int>(socket), into, room, 0,
                                          reinterpret_cast<sockaddr *>(sender), &sender_length);
        // A signal during the wait gives -1 with EINTR, and the wait starts again. A length of 0
        // is an empty datagram, not a failure.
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
    // The GNU form may return a constant string and leave the buffer untouched, so the text is
    // copied only when it lies elsewhere.
    const char *found = strerror_r(code, text, size);
    if (found != text) {
        std::snprintf(text, size, "%s", found);
    }
#else
    strerror_r(code, text, size);
#endif
}

// The label as wide characters: 255 at most, plus the terminator.
static constexpr std::size_t LABEL_CHARACTERS = 256;
static constexpr std::size_t ERROR_TEXT_SIZE = 1024;

void report_failed_call(const char *label, int code) {
    char text[ERROR_TEXT_SIZE];
    socket_error_text(code, text, sizeof text);
    if (text[0] == '\0') {
        std::snprintf(text, sizeof text, "%s", NO_SYSTEM_TEXT);
    }
    wchar_t wide_label[LABEL_CHARACTERS];
    if (std::mbstowcs(wide_label, label, LABEL_CHARACTERS - 1) == static_cast<std::size_t>(-1)) {
        // Not text in this locale: shown as typed.
        std::fprintf(stderr, "%s failed with error %d: %s\n", label, code, text);
        return;
    }
    // With 255 or more characters, mbstowcs fills its whole limit and adds no terminator.
    wide_label[LABEL_CHARACTERS - 1] = L'\0';
    std::fwprintf(stderr, L"%ls failed with error %d: %s\n", wide_label, code, text);
}

} // namespace platform

#endif

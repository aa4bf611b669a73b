#ifdef _WIN32

#include "platform/sockets.hpp"

#include <cstring>
#include <windows.h>

namespace platform {

int start_sockets() {
    WSADATA start_up;
    return WSAStartup(MAKEWORD(2, 2), &start_up);
}

socket_handle open_datagram_socket() {
    // INVALID_SOCKET is all ones: read as a signed number it is -1.
    return static_cast<socket_handle>(::socket(AF_INET, SOCK_DGRAM, 0));
}

void send_datagram(socket_handle socket, const char *bytes, std::size_t length,
                   const sockaddr_in *peer) {
    ::sendto(static_cast<SOCKET>(socket), bytes, static_cast<int>(length), 0,
             reinterpret_cast<const sockaddr *>(peer), static_cast<int>(sizeof *peer));
}

void close_socket(socket_handle socket) {
    ::closesocket(static_cast<SOCKET>(socket));
}

int bind_socket(socket_handle socket, const sockaddr_in *address) {
    return ::bind(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr *>(address),
                  static_cast<int>(sizeof *address));
}

long receive_datagram(socket_handle socket, unsigned char *into, std::size_t room,
                      sockaddr_in *sender) {
    int sender_length = static_cast<int>(sizeof *sender);
    return ::recvfrom(static_cast<SOCKET>(socket), reinterpret_cast<char *>(into),
                      static_cast<int>(room), 0, reinterpret_cast<sockaddr *>(sender),
                      &sender_length);
}

int last_socket_error() {
    return WSAGetLastError();
}

static constexpr DWORD SYSTEM_TEXT_FLAGS =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
static constexpr DWORD USER_DEFAULT_LANGUAGE = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

void socket_error_text(int code, char *text, std::size_t size) {
    DWORD length = FormatMessageA(SYSTEM_TEXT_FLAGS, nullptr, static_cast<DWORD>(code),
                                  USER_DEFAULT_LANGUAGE, text, static_cast<DWORD>(size), nullptr);
    // The system's texts end in their own line end; the report adds the one
    // line end it has.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
        --length;
    }
    text[length] = '\0';
}

// %ls and %hs mean a wide and a narrow string under Microsoft's C runtime and
// under mingw-w64's alike; a plain %s differs between them.
const wchar_t SOCKET_ERROR_FORMAT[] = L"%ls failed with error %d: %hs\n";

} // namespace platform

#endif

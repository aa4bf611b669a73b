#ifdef _WIN32

#include "platform/shown_text.hpp"
#include "platform/sockets.hpp"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace platform {

int start_sockets() {
    WSADATA start_up;
    return WSAStartup(MAKEWORD(2, 2), &start_up);
}

// Room for the longest name: a command line holds 32767 characters.
static constexpr int HOST_CHARACTERS = 32768;
static wchar_t wide_host[HOST_CHARACTERS];

bool resolve_first_ipv4(const char *host, in_addr *address) {
    if (MultiByteToWideChar(CP_UTF8, 0, host, -1, wide_host, HOST_CHARACTERS) == 0) {
        return false;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    ADDRINFOW *found = nullptr;
    if (GetAddrInfoW(wide_host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    FreeAddrInfoW(found);
    return true;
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

// The system's text for CODE, read wide so that no code page can lose it:
// its length, 0 when it has none.
static DWORD system_text(int code, wchar_t *text, DWORD size) {
    DWORD length = FormatMessageW(SYSTEM_TEXT_FLAGS, nullptr, static_cast<DWORD>(code),
                                  USER_DEFAULT_LANGUAGE, text, size, nullptr);
    // The system's texts end in their own line end; the report adds the one
    // line end it has.
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r')) {
        --length;
    }
    text[length] = L'\0';
    return length;
}

static constexpr DWORD SYSTEM_TEXT_CHARACTERS = 1024;

void socket_error_text(int code, char *text, std::size_t size) {
    wchar_t wide[SYSTEM_TEXT_CHARACTERS];
    const DWORD length = system_text(code, wide, SYSTEM_TEXT_CHARACTERS);
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), text,
                                            static_cast<int>(size) - 1, nullptr, nullptr);
    text[written > 0 ? written : 0] = '\0';
}

void report_failed_call(const char *label, int code) {
    wchar_t text[SYSTEM_TEXT_CHARACTERS];
    if (system_text(code, text, SYSTEM_TEXT_CHARACTERS) == 0) {
        std::swprintf(text, SYSTEM_TEXT_CHARACTERS, L"%hs", NO_SYSTEM_TEXT);
    }
    wchar_t rest[SYSTEM_TEXT_CHARACTERS + 64];
    // %ls and %hs mean a wide and a narrow string under Microsoft's C runtime
    // and under mingw-w64's alike; a plain %s differs between them.
    const int length = std::swprintf(rest, sizeof rest / sizeof rest[0],
                                     L" failed with error %d: %ls", code, text);
    char rest_text[3 * sizeof rest / sizeof rest[0]];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, rest, length > 0 ? length : 0, rest_text,
                                          static_cast<int>(sizeof rest_text) - 1, nullptr, nullptr);
    rest_text[bytes > 0 ? bytes : 0] = '\0';
    show_text(stderr, "%s", label);
    show_text(stderr, "%s\n", rest_text);
}

} // namespace platform

#endif

// The socket primitives keyremote needs, in the same names on every platform:
// Winsock 2 on Windows, BSD sockets elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace platform {

// Wide enough for a Winsock SOCKET and a POSIX descriptor; negative means no socket.
using socket_handle = std::intptr_t;

// Starts the socket library: 0 when ready, else the library's error code. On
// POSIX, where a socket would take the number of a closed standard stream,
// each closed one is opened on /dev/null first.
int start_sockets();

// The first IPv4 address of a name, as the resolver orders them; false when
// it gives none. Asked without AI_ADDRCONFIG, so that a machine whose only
// network is loopback still finds names. On Windows the name (UTF-8) is
// looked up wide, so that no code page loses a character of it.
bool resolve_first_ipv4(const char *host, in_addr *address);

// An unbound, unconnected IPv4 datagram socket, or a negative value.
socket_handle open_datagram_socket();

void send_datagram(socket_handle socket, const char *bytes, std::size_t length,
                   const sockaddr_in *peer);

void close_socket(socket_handle socket);

// For the monitor, which plays the game's side: 0 once bound, else negative.
int bind_socket(socket_handle socket, const sockaddr_in *address);

// Blocks for one datagram of at most ROOM bytes: its length, negative on
// failure. SENDER is where it came from.
long receive_datagram(socket_handle socket, unsigned char *into, std::size_t room,
                      sockaddr_in *sender);

// The code of the last failed socket call on this thread.
int last_socket_error();

// The system's text for a socket error code, or "" when it has none.
void socket_error_text(int code, char *text, std::size_t size);

// In the report of an error code the system has no text for.
inline constexpr char NO_SYSTEM_TEXT[] = "unknown error";

// "LABEL failed with error CODE: TEXT\n" on standard error, LABEL shown as
// show_text shows text.
void report_failed_call(const char *label, int code);

} // namespace platform

// The UDP link to the game: start-up, peer resolution, sending, closing, and
// the reports of network failures.
#pragma once

#include "link/control_datagram.hpp"
#include "platform/sockets.hpp"

namespace control_link {

using platform::socket_handle;
// The resolver the link asks (its tests ask it too, to learn its order).
using platform::resolve_first_ipv4;

// 0 when the socket library is ready; otherwise its error code, reported.
int link_start();

// Fills the peer address (port CONTROL_PORT) and opens the socket. A negative
// value after its message when the host cannot be resolved or the socket
// opened. The host is an address only when all of it is one
// (read_address_text); text that reads as another address is not resolved.
socket_handle open_peer_socket(const char *host, sockaddr_in *peer);

// Sends one datagram; a failure is not acted on, the game just misses it.
void send_command(socket_handle socket, datagram message, const sockaddr_in *peer);

void link_close(socket_handle socket);

// "LABEL failed with error CODE: TEXT" for the last failed socket call.
void report_socket_error(const char *label);

} // namespace control_link

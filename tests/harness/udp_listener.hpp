// The game's side of the wire for tests: a UDP socket on port 2424 of a
// loopback address that belongs to one test alone.
#pragma once

#include <netinet/in.h>
#include <string>
#include <vector>

namespace harness {

// *ENDPOINT set to ADDRESS:2424 when ADDRESS is a loopback address, the only
// kind tests use; false for any other.
bool loopback_endpoint(const char *address, sockaddr_in *endpoint);

// One datagram within the time, or false when none came.
bool receive_datagram(int listener, std::string *datagram, int timeout_ms);

// Sends one datagram to ADDRESS:2424, as a controller would; false when it
// could not. Only loopback addresses are accepted.
bool send_to_port(const char *address, const std::string &datagram);

// Every datagram until none has come for quiet_ms.
std::vector<std::string> receive_until_quiet(int listener, int quiet_ms);

} // namespace harness

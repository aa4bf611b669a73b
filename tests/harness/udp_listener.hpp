// The game's side of the wire for tests: a UDP socket on port 2424 of a
// loopback address that belongs to one test alone.
#pragma once

#include <string>
#include <vector>

namespace harness {

// A socket bound to ADDRESS:2424, or -1. Only loopback addresses are accepted.
int bind_listener(const char *address);

// A listener that closes itself, so that a test can show nothing was sent.
struct listening {
    int fd;
    explicit listening(const std::string &address) : fd(bind_listener(address.c_str())) {}
    ~listening();
    listening(const listening &) = delete;
    listening &operator=(const listening &) = delete;
};

// One datagram within the time, or false when none came.
bool receive_datagram(int listener, std::string *datagram, int timeout_ms);

// Sends one datagram to ADDRESS:2424, as a controller would; false when it
// could not. Only loopback addresses are accepted.
bool send_to_port(const char *address, const std::string &datagram);

// Every datagram until none has come for quiet_ms.
std::vector<std::string> receive_until_quiet(int listener, int quiet_ms);

} // namespace harness

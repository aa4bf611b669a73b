#include "harness/free_address.hpp"

#include "harness/program_under_test.hpp"
#include "harness/udp_listener.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

// 127.0.BLOCK.FIRST_HOST-LAST_HOST: not .1, which other programs on the
// machine take for loopback's own, nor .0 and .255.
constexpr int FIRST_HOST = 2;
constexpr int LAST_HOST = 254;

// A socket of TYPE bound to ADDRESS:2424, or -1. Without SO_REUSEADDR, so a
// second bind of the same port fails in any process.
static int bind_port(const std::string &address, int type) {
    sockaddr_in local;
    if (!loopback_endpoint(address.c_str(), &local)) {
        return -1;
    }
    // Not inherited: a program started later must not hold the address.
    const int bound = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (bound < 0) {
        return -1;
    }
    if (bind(bound, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        close(bound);
        return -1;
    }
    return bound;
}

// An address is free when both its UDP and its TCP port 2424 are: a listening
// test holds the first, a held address the second (the wire is UDP only, so
// its TCP port marks it taken while the program under test binds the UDP one).
// Both are taken for the moment of the choice, so no two tests can choose the
// same address; KEEP_UDP says which of the two stays open.
static int take_free_address(std::string *address, bool keep_udp) {
    const std::string block = "127.0." + std::to_string(address_block()) + ".";
    constexpr int HOSTS = LAST_HOST - FIRST_HOST + 1;
    // Started from a place of the process's own, so that an address just given
    // back is not the next test's at once: a late datagram of the last run
    // could reach it.
    const int first = static_cast<int>(getpid() % HOSTS);
    for (int step = 0; step < HOSTS; ++step) {
        const std::string candidate = block + std::to_string(FIRST_HOST + (first + step) % HOSTS);
        const int tcp = bind_port(candidate, SOCK_STREAM);
        if (tcp < 0) {
            continue;
        }
        const int udp = bind_port(candidate, SOCK_DGRAM);
        if (udp < 0) {
            close(tcp);
            continue;
        }
        *address = candidate;
        close(keep_udp ? tcp : udp);
        return keep_udp ? udp : tcp;
    }
    return -1;
}

int listen_on_free_address(std::string *address) {
    return take_free_address(address, true);
}

int hold_free_address(std::string *address) {
    return take_free_address(address, false);
}

own_address::own_address(address_use use)
    : fd(take_free_address(&address, use == address_use::game)) {}

own_address::~own_address() {
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace harness

// resolve_first_ipv4 NAME: prints the address that keyremote would send NAME's
// commands to, asked of the resolver by the program's own code, or nothing
// (status 1) when it finds none. Run where the program runs, so that tests
// learn the resolver's order there (getent asks with AI_ADDRCONFIG, which
// finds nothing where loopback is the only network).

#include "link/udp_link.hpp"

#include <arpa/inet.h>
#include <cstdio>

int main(int argument_count, char **arguments) {
    in_addr address{};
    if (argument_count != 2 || !control_link::resolve_first_ipv4(arguments[1], &address)) {
        return 1;
    }
    char text[INET_ADDRSTRLEN];
    std::puts(inet_ntop(AF_INET, &address, text, sizeof text));
    return 0;
}

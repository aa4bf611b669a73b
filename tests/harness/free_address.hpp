// The one place the suites take loopback addresses from. Each test takes an
// address that no running test holds, from the block of its run (see
// KEYREMOTE_ADDRESS_BLOCK in program_under_test.hpp), so that tests run in
// parallel, across suites and runs, and no case numbers an address by hand.
#pragma once

#include <string>

namespace harness {

// Binds a UDP socket to port 2424 of a free address and sets *ADDRESS to it:
// the test's game, held for as long as the socket is open. -1 when the block
// has no free address.
int listen_on_free_address(std::string *address);

// Holds a free address for a program that binds port 2424 itself (the
// monitor), or one where nothing may listen, and sets *ADDRESS to it. Returns
// the descriptor that holds it until closed, or -1.
int hold_free_address(std::string *address);

enum class address_use { game, held };

// A free address for the length of a scope: the game's socket bound to it
// (FD), or held (FD the holding descriptor). FD is -1 when none was free.
struct own_address {
    std::string address;
    int fd;
    explicit own_address(address_use use = address_use::game);
    ~own_address();
    own_address(const own_address &) = delete;
    own_address &operator=(const own_address &) = delete;
};

} // namespace harness

// The harness's addresses: whichever way a test uses its address, no other
// test is given it while it holds it, and all come from the run's block.

#include "e2e/launched_run.hpp"
#include "harness/free_address.hpp"
#include "harness/program_under_test.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Harness, FreeAddressesAreNeverGivenTwice) {
    SKIP_UNDER_A_LAUNCHER(e2e::HARNESS_CASE);
    // Held first: a later game must not take the address whose UDP port is
    // left for a program to bind.
    const harness::own_address held(harness::address_use::held);
    const harness::own_address game;
    const harness::own_address other_game;
    const harness::own_address other_held(harness::address_use::held);
    const harness::own_address *const taken[] = {&held, &game, &other_game, &other_held};
    const std::string block = "127.0." + std::to_string(harness::address_block()) + ".";
    std::set<std::string> addresses;
    for (const harness::own_address *own : taken) {
        ASSERT_GE(own->fd, 0) << "no free test address";
        EXPECT_EQ(own->address.rfind(block, 0), 0u) << own->address;
        addresses.insert(own->address);
    }
    EXPECT_EQ(addresses.size(), std::size(taken));
}

} // namespace

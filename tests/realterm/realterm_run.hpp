// What the real-terminal suites share: a display of the test's own, a folder
// of its own under the build tree, the game's side of the wire on an address
// of the test's own, and the typing of key tables.
#pragma once

#include "harness/process_run.hpp"
#include "harness/udp_listener.hpp"
#include "realterm/key_tables.hpp"
#include "realterm/window_program.hpp"
#include "realterm/x_server.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace realterm {

inline constexpr int STEP_TIMEOUT_MS = 5000;
inline constexpr int WINDOW_TIMEOUT_MS = 30000;
// How long a datagram may take to arrive once its key has been taken.
inline constexpr int LATE_DATAGRAM_MS = 100;

class RealTerminal : public testing::Test {
  protected:
    x_server display;
    window_program window;
    int listener = -1;
    std::string address;
    std::string folder; // this test's own, emptied first

    // Starts the display and makes the folder; skips the test when no
    // display server can start.
    void SetUp() override;
    void TearDown() override;

    // The game, on an address of the test's own.
    void listen();

    // Returns once the program has taken KEY and waits for the next.
    using settle = std::function<void(const key_case &key)>;

    // Types every key of TABLE and checks each one's datagram, or that none
    // came. HOLD_MS: how long after a modifier goes down (or up) before the
    // next key, since the Windows console reports a modifier as a key.
    void type_table(const key_table &table, const settle &after_key, int hold_ms);

    // Switches the display's keyboard to LAYOUT (setxkbmap), for the programs
    // started after; skips the test when setxkbmap is not installed.
    void use_layout(const char *layout);

    // Presses KEY and waits for its datagram; false when none came.
    bool press_and_receive(const char *key, std::string *datagram);
};

using harness::installed;

// The name of the running test, for its folder.
std::string test_folder_name();

} // namespace realterm

/*
 * Gives each test its own display, folder and UDP listener, and drives keys through them. Keys go
 * in as X key events, and the datagrams the program sends for them come back through the listener,
 * where they are compared with the table. The listener must be open before a key is typed, since
 * both typing helpers receive on it.
 */
#include "realterm/realterm_run.hpp"

#include "harness/free_address.hpp"
#include "harness/process_run.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace realterm {

// Must be called while a test runs. Slashes in parameterized names become underscores, so
// "Emulator/QuitDelay.X/xterm" gives the single folder "Emulator_QuitDelay.X_xterm", not nested
// ones.
std::string test_folder_name() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

void RealTerminal::SetUp() {
    if (!start_x_server(&display)) {
        GTEST_SKIP() << "no display server could start (is Xvfb installed?)";
    }
    ASSERT_TRUE(installed("xdotool")) << "xdotool types the keys: install it";
    folder = std::string(KEYREMOTE_REALTERM_WORK) + "/" + test_folder_name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

void RealTerminal::TearDown() {
    // The window's program is a client of the display, so it is stopped first. This also runs
    // after a skipped SetUp, when the listener is still -1.
    stop_window_program(&window);
    stop_x_server(&display);
    if (listener >= 0) {
        close(listener);
    }
}

void RealTerminal::listen() {
    listener = harness::listen_on_free_address(&address);
    ASSERT_GE(listener, 0) << "no free test address";
}

// A skip or failed assertion returns only from this function, so the caller must check for both
// before going on.
void RealTerminal::use_layout(const char *layout) {
    if (!installed("setxkbmap")) {
        GTEST_SKIP() << "setxkbmap (x11-xkb-utils) is not installed";
    }
    const char *const set[] = {"setxkbmap", "-layout", layout, nullptr};
    const harness::process_result result =
        harness::run_process("setxkbmap", set, "", STEP_TIMEOUT_MS);
    ASSERT_EQ(result.status, 0) << "setxkbmap " << layout << ": " << result.errors;
    // xdotool types a keysym the layout lacks on a spare key code of its own:
    // only a layout really in place shows that its keys give the characters.
    const char *const query[] = {"setxkbmap", "-query", nullptr};
    const harness::process_result shown =
        harness::run_process("setxkbmap", query, "", STEP_TIMEOUT_MS);
    // The closing newline makes the whole value match: "ru" does not pass for "ru,us".
    ASSERT_NE(shown.output.find("layout:     " + std::string(layout) + "\n"), std::string::npos)
        << shown.output;
}

bool RealTerminal::press_and_receive(const char *key, std::string *datagram) {
    return press_key(key) && harness::receive_datagram(listener, datagram, STEP_TIMEOUT_MS);
}

void RealTerminal::type_table(const key_table &table, const settle &after_key, int hold_ms) {
    const auto pause = [hold_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    };
    if (table.caps_lock) {
        ASSERT_TRUE(press_key("Caps_Lock"));
        pause();
    }
    for (const key_case &c : table.keys) {
        if (c.modifier != nullptr) {
            ASSERT_TRUE(hold_key(c.modifier)) << c.modifier;
            pause();
        }
        ASSERT_TRUE(press_key(c.key)) << key_label(c);
        std::string datagram;
        bool sent = false;
        // A key expected to send nothing is settled first and then given only the short wait: nine
        // such keys cost about 0.9 seconds, not 45.
        if (c.datagram[0] != '\0') {
            sent = harness::receive_datagram(listener, &datagram, STEP_TIMEOUT_MS);
            ASSERT_NO_FATAL_FAILURE(after_key(c)) << "after " << key_label(c);
        } else {
            // Once the key is taken, what it sends has been sent.
            ASSERT_NO_FATAL_FAILURE(after_key(c)) << "after " << key_label(c);
            sent = harness::receive_datagram(listener, &datagram, LATE_DATAGRAM_MS);
        }
        // A mismatch does not stop the table: the modifier is still released and the remaining
        // keys are typed.
        EXPECT_EQ(sent ? datagram : "", c.datagram) << key_label(c);
        if (c.modifier != nullptr) {
            ASSERT_TRUE(release_key(c.modifier)) << c.modifier;
            pause();
        }
    }
}

} // namespace realterm

// The Windows program in Wine's own console window on a display of the
// test's own: X key events become console key records with their modifiers,
// as a real console reports them, so the modified keys are seen as on Windows.

#include "harness/made_locale.hpp"
#include "harness/process_run.hpp"
#include "realterm/key_tables.hpp"
#include "realterm/realterm_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using realterm::key_table;

// The console's reads cannot be watched under Wine: a key counts as taken
// after this long.
constexpr int SETTLE_MS = 500;
constexpr int READY_TRIES = 10;
constexpr int WINE_TIMEOUT_MS = 60000;

class WineConsole : public realterm::RealTerminal, public testing::WithParamInterface<key_table> {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RealTerminal::SetUp());
        if (IsSkipped()) {
            return;
        }
        if (!realterm::installed("wineconsole")) {
            GTEST_SKIP() << "wineconsole is not installed";
        }
        if (GetParam().layout != nullptr) {
            // Before Wine starts: it reads the layout of the display then.
            ASSERT_NO_FATAL_FAILURE(use_layout(GetParam().layout));
            if (GetParam().locale != nullptr) {
                ASSERT_NO_FATAL_FAILURE(make_locale(GetParam().locale));
            } else {
                // The C library's own: its code pages under Wine (437 and
                // 1252) have none of the layout's letters.
                locale_settings = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
            }
            if (IsSkipped()) {
                return;
            }
        }
        ASSERT_NO_FATAL_FAILURE(make_prefix());
    }

    void TearDown() override {
        stop_window_program(&window);
        if (!prefix.empty()) {
            const char *const argv[] = {"wineserver", "-k", nullptr};
            harness::run_process("wineserver", argv, "", WINE_TIMEOUT_MS);
        }
        RealTerminal::TearDown();
    }

    // A prefix of the test's own made from the build's: a Wine server and a
    // desktop of its own, on this test's display, whatever else runs under
    // Wine meanwhile. The Windows folders are shared; the registry is copied.
    void make_prefix() {
        namespace fs = std::filesystem;
        const fs::path shared = KEYREMOTE_WINE_PREFIX;
        prefix = folder + "/prefix";
        fs::create_directories(prefix + "/dosdevices");
        for (const char *file : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"}) {
            fs::copy_file(shared / file, prefix + "/" + file);
        }
        fs::create_directory_symlink(shared / "drive_c", prefix + "/drive_c");
        fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
        fs::create_directory_symlink("/", prefix + "/dosdevices/z:");
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    }

    void make_locale(const char *name) {
        const harness::made_locale made = harness::make_locale(name, folder);
        if (made.source_missing) {
            GTEST_SKIP() << made.why_not;
        }
        ASSERT_FALSE(made.settings.empty()) << made.why_not;
        locale_settings = made.settings;
    }

    // Starts the program in a console window and waits until it takes keys:
    // S is pressed until its datagram comes.
    void start_console() {
        ASSERT_NO_FATAL_FAILURE(listen());
        ASSERT_TRUE(realterm::start_window_program(
            &window, {"wineconsole", KEYREMOTE_WINDOWS_PROGRAM, address}, locale_settings, folder));
        ASSERT_TRUE(realterm::focus_window(&window, {"--name", "keyremote"}, WINE_TIMEOUT_MS))
            << "no console window; Wine's output: " << folder << "/output.log";
        std::string datagram;
        bool ready = false;
        for (int tries = 0; tries < READY_TRIES && !ready; ++tries) {
            ASSERT_TRUE(realterm::press_key(GetParam().s_key));
            ready = harness::receive_datagram(listener, &datagram, 4 * SETTLE_MS);
        }
        ASSERT_TRUE(ready) << "the program never took S";
        EXPECT_EQ(datagram, "gTs");
        // A press taken late gives one more.
        for (const std::string &late : harness::receive_until_quiet(listener, SETTLE_MS)) {
            EXPECT_EQ(late, "gTs");
        }
    }

    std::string prefix;
    std::vector<std::string> locale_settings;
};

TEST_P(WineConsole, EachKeyGivesItsDatagramOrNone) {
    ASSERT_NO_FATAL_FAILURE(start_console());
    ASSERT_NO_FATAL_FAILURE(type_table(
        GetParam(),
        [](const realterm::key_case &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
        },
        SETTLE_MS));
    std::string datagram;
    EXPECT_TRUE(press_and_receive("Escape", &datagram));
    EXPECT_EQ(datagram, realterm::QUIT_DATAGRAM);
    const int status = realterm::wait_for_window_program(&window, WINE_TIMEOUT_MS);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

INSTANTIATE_TEST_SUITE_P(Wine, WineConsole, testing::ValuesIn(realterm::key_tables()),
                         [](const testing::TestParamInfo<key_table> &info) {
                             return std::string(info.param.name);
                         });

// Windows keeps the Latin key codes on a non-Latin layout's keys: the S key is
// the S key there, whatever character it gives. Wine gives such keys codes of
// its own, and the program tells the S key by the record's character, which
// the console's code page need not hold: Ukrainian's і is not in code page
// 866, nor is Russian's ы in the code pages of a locale that is not Russian.
std::vector<key_table> wine_layout_tables() {
    std::vector<key_table> tables = realterm::layout_tables();
    key_table russian = *std::find_if(tables.begin(), tables.end(), [](const key_table &table) {
        return std::string(table.name) == "Russian";
    });
    russian.name = "RussianInTheCLocale";
    russian.locale = nullptr;
    tables.push_back(russian);
    return tables;
}

INSTANTIATE_TEST_SUITE_P(WineLayout, WineConsole, testing::ValuesIn(wine_layout_tables()),
                         [](const testing::TestParamInfo<key_table> &info) {
                             return std::string(info.param.name);
                         });

// The pointer moving over the window while keys are typed: the console
// reports each move as a record of its own, and a key pressed behind one is
// still the player's key. Left presses at the pace of a player who steers.
constexpr int POINTER_PRESSES = 60;
constexpr int PRESS_GAP_MS = 300;
constexpr int POINTER_STEP_MS = 5;

class WineConsolePointer : public WineConsole {
  protected:
    // Moves the pointer to and fro inside the window until told to stop.
    void move_pointer(const std::atomic<bool> *moving) const {
        for (int step = 0; *moving; ++step) {
            const std::string x = std::to_string(20 + (step % 20) * 10);
            const std::string y = std::to_string(20 + (step % 7) * 10);
            const char *const argv[] = {"xdotool", "mousemove", "--window", window.window.c_str(),
                                        x.c_str(), y.c_str(),   nullptr};
            harness::run_process("xdotool", argv, "", realterm::STEP_TIMEOUT_MS);
            std::this_thread::sleep_for(std::chrono::milliseconds(POINTER_STEP_MS));
        }
    }
};

TEST_P(WineConsolePointer, EveryKeyPressedWhileThePointerMovesIsTaken) {
    ASSERT_NO_FATAL_FAILURE(start_console());
    std::atomic<bool> moving{true};
    std::thread pointer([this, &moving] { move_pointer(&moving); });
    int lost = 0;
    for (int press = 0; press < POINTER_PRESSES; ++press) {
        std::string datagram;
        if (!realterm::press_key("Left") ||
            !harness::receive_datagram(listener, &datagram, 2 * SETTLE_MS)) {
            ++lost;
        } else {
            EXPECT_EQ(datagram, "gTl");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(PRESS_GAP_MS));
    }
    moving = false;
    pointer.join();
    EXPECT_EQ(lost, 0) << "of " << POINTER_PRESSES << " Left presses";
    std::string datagram;
    EXPECT_TRUE(press_and_receive("Escape", &datagram));
    EXPECT_EQ(datagram, realterm::QUIT_DATAGRAM);
}

INSTANTIATE_TEST_SUITE_P(Wine, WineConsolePointer, testing::Values(realterm::key_tables()[0]),
                         [](const testing::TestParamInfo<key_table> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

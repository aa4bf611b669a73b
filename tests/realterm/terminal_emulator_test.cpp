// The real program in real terminal emulators on a display of the test's own,
// typed at with real key events: what each emulator sends for each key must
// give the key's datagram or none, and leave the terminal as it was.

#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"
#include "realterm/key_tables.hpp"
#include "realterm/realterm_run.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

using realterm::key_table;
using realterm::STEP_TIMEOUT_MS;
using std::chrono::steady_clock;

struct terminal_emulator {
    const char *name;
    std::vector<std::string> programs;    // the first is started, the rest must be installed
    std::vector<std::string> options;     // before the command it runs
    std::vector<std::string> environment; // besides its own HOME and XDG folders
    std::vector<std::string> window;      // xdotool's search for its window; empty: by process
    bool unprivileged = false;            // refuses to run as root
};

// Who runs the emulators that refuse root: nobody.
constexpr uid_t UNPRIVILEGED_USER = 65534;

const terminal_emulator EMULATORS[] = {
    // xterm's default puts Alt into the eighth bit, which makes another
    // character; with metaSendsEscape it sends ESC before the key, as most
    // terminals do.
    {"xterm", {"xterm"}, {"-xrm", "XTerm*metaSendsEscape: true", "-e"}, {}, {}},
    {"kitty", {"kitty"}, {"--config", "NONE"}, {"LIBGL_ALWAYS_SOFTWARE=1"}, {}},
    // Its scrollback search keeps Alt+S for itself unless it is left out.
    {"urxvt", {"urxvt"}, {"-pe", "-searchable-scrollback", "-e"}, {}, {}},
    {"st", {"stterm"}, {"-e"}, {}, {}},
    {"alacritty", {"alacritty"}, {"-e"}, {"LIBGL_ALWAYS_SOFTWARE=1"}, {}},
    // foot speaks only Wayland: cage is its compositor, itself a window on
    // the display. Its window has no name and is the only one.
    {"foot",
     {"cage", "foot"},
     {"--", "foot"},
     {"WLR_BACKENDS=x11", "WLR_RENDERER=pixman"},
     {"--maxdepth", "1", "--name", "^$"},
     true},
};

std::string file_text(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the script inside the terminal wrote to PATH, once it is there.
bool wait_for_file(const std::string &path, int timeout_ms, std::string *text) {
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!std::filesystem::exists(path)) {
        if (steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *text = file_text(path);
    return true;
}

double milliseconds_since(steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

class EmulatorRun : public realterm::RealTerminal {
  protected:
    harness::pty_session watched; // only the program's reads are watched
    std::string runtime_folder;
    std::string staged_folder; // for an emulator run as the unprivileged user
    int runs_started = 0;

    // Starts EMULATOR running the program RUNS times, one after the other,
    // with SETTINGS added to its environment; skips the test when it is not
    // installed.
    void start_emulator(const terminal_emulator &emulator, int runs,
                        const std::vector<std::string> &settings = {}) {
        for (const std::string &program : emulator.programs) {
            if (!realterm::installed(program.c_str())) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        ASSERT_NO_FATAL_FAILURE(listen());
        // Sockets live in the runtime folder, and their paths must be short.
        ASSERT_NO_FATAL_FAILURE(make_temporary_folder(&runtime_folder));
        const bool as_unprivileged = emulator.unprivileged && geteuid() == 0;
        std::string script = KEYREMOTE_REALTERM_SCRIPT;
        std::string probe = KEYREMOTE_TERMINAL_PROBE;
        std::string program = harness::program_path();
        if (as_unprivileged) {
            ASSERT_NO_FATAL_FAILURE(stage_for_unprivileged_user(&script, &probe, &program));
        }
        const std::string home = folder + "/home";
        std::vector<std::string> environment{
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_STATE_HOME=" + home + "/.local/state",
            "XDG_RUNTIME_DIR=" + runtime_folder,
        };
        std::filesystem::create_directories(home);
        environment.insert(environment.end(), emulator.environment.begin(),
                           emulator.environment.end());
        environment.insert(environment.end(), settings.begin(), settings.end());
        std::vector<std::string> argv;
        if (as_unprivileged) {
            ASSERT_NO_FATAL_FAILURE(give_folders_to(UNPRIVILEGED_USER));
            const std::string user = std::to_string(UNPRIVILEGED_USER);
            argv = {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--"};
        }
        argv.push_back(emulator.programs.front());
        argv.insert(argv.end(), emulator.options.begin(), emulator.options.end());
        argv.insert(argv.end(), {script, folder, probe, std::to_string(runs), program, address});
        ASSERT_TRUE(realterm::start_window_program(&window, argv, environment, folder));
        const std::vector<std::string> search =
            emulator.window.empty() ? std::vector<std::string>{"--pid", std::to_string(window.pid)}
                                    : emulator.window;
        ASSERT_TRUE(realterm::focus_window(&window, search, realterm::WINDOW_TIMEOUT_MS))
            << emulator.name
            << " showed no window; its output: " << file_text(folder + "/output.log");
    }

    static void make_temporary_folder(std::string *path) {
        char made[] = "/tmp/keyremote-realterm-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        *path = made;
    }

    // The unprivileged user may not reach the build tree or the checkout
    // (root's home is closed to others on Debian): the script, the probe, the
    // program and this test's folder move to a folder of /tmp, the user's.
    void stage_for_unprivileged_user(std::string *script, std::string *probe,
                                     std::string *program) {
        ASSERT_NO_FATAL_FAILURE(make_temporary_folder(&staged_folder));
        for (std::string *file : {script, probe, program}) {
            const std::string copy =
                staged_folder + "/" + std::filesystem::path(*file).filename().string();
            std::error_code error;
            ASSERT_TRUE(std::filesystem::copy_file(*file, copy, error)) << *file << ": " << error;
            *file = copy;
        }
        std::filesystem::remove_all(folder);
        folder = staged_folder + "/work";
        std::filesystem::create_directories(folder);
    }

    void give_folders_to(uid_t user) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(staged_folder)) {
            ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
        }
        for (const std::string &owned : {staged_folder, runtime_folder}) {
            ASSERT_EQ(chown(owned.c_str(), user, user), 0) << owned;
        }
    }

    void TearDown() override {
        RealTerminal::TearDown();
        for (const std::string &made : {runtime_folder, staged_folder}) {
            if (!made.empty()) {
                std::filesystem::remove_all(made);
            }
        }
    }

    // Waits until the next run of the program sits in its first read.
    void wait_for_next_run() {
        ++runs_started;
        std::string pid;
        ASSERT_TRUE(wait_for_file(folder + "/pid-" + std::to_string(runs_started),
                                  realterm::WINDOW_TIMEOUT_MS, &pid))
            << "run " << runs_started
            << " did not start; the terminal's output: " << file_text(folder + "/output.log");
        watched = harness::pty_session{};
        watched.program = std::stoi(pid);
        watched.reads_seen = -1;
        ASSERT_NO_FATAL_FAILURE(wait_until_reading());
    }

    void wait_until_reading() {
        ASSERT_TRUE(harness::wait_until_reading(&watched, STEP_TIMEOUT_MS))
            << "the program did not take the key";
    }

    // Presses Esc and expects quit, the end of the run with status 1, and
    // the terminal's line mode and keyboard flags as they were before the
    // first run. QUIT_MS, when given, is the time from the press to quit.
    void quit_and_expect_status_one(double *quit_ms = nullptr) {
        std::string datagram;
        const steady_clock::time_point pressed = steady_clock::now();
        EXPECT_TRUE(press_and_receive("Escape", &datagram));
        if (quit_ms != nullptr) {
            *quit_ms = milliseconds_since(pressed);
        }
        EXPECT_EQ(datagram, realterm::QUIT_DATAGRAM);
        const std::string run = std::to_string(runs_started);
        std::string status;
        ASSERT_TRUE(wait_for_file(folder + "/status-" + run, STEP_TIMEOUT_MS, &status))
            << "run " << run << " did not end";
        EXPECT_EQ(status, "1\n");
        const std::string mode_before = file_text(folder + "/mode-before");
        ASSERT_FALSE(mode_before.empty());
        EXPECT_EQ(file_text(folder + "/mode-after-" + run), mode_before)
            << "stty -g after run " << run;
        EXPECT_EQ(file_text(folder + "/keyboard-after-" + run),
                  file_text(folder + "/keyboard-before"))
            << "keyboard protocol after run " << run;
    }
};

// ---- every key of every table, one program run per table ----

class TypedAtEmulator
    : public EmulatorRun,
      public testing::WithParamInterface<std::tuple<terminal_emulator, key_table>> {};

TEST_P(TypedAtEmulator, EachKeyGivesItsDatagramOrNone) {
    const auto &[emulator, table] = GetParam();
    std::vector<std::string> settings;
    if (table.layout != nullptr) {
        ASSERT_NO_FATAL_FAILURE(use_layout(table.layout));
        if (IsSkipped()) {
            return;
        }
        // A player of such a layout has a UTF-8 locale; foot's compositor
        // takes its layout from its environment, not from the display.
        settings = {"LC_ALL=C.UTF-8", std::string("XKB_DEFAULT_LAYOUT=") + table.layout};
    }
    ASSERT_NO_FATAL_FAILURE(start_emulator(emulator, 1, settings));
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(wait_for_next_run());
    ASSERT_NO_FATAL_FAILURE(type_table(
        table,
        [this](const realterm::key_case &key) {
            if (key.never_read) {
                // Only back in its read: no count of reads can show the key.
                watched.reads_seen = -1;
            }
            wait_until_reading();
        },
        0));
    quit_and_expect_status_one();
}

std::string
emulator_and_table(const testing::TestParamInfo<std::tuple<terminal_emulator, key_table>> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Emulator, TypedAtEmulator,
                         testing::Combine(testing::ValuesIn(EMULATORS),
                                          testing::ValuesIn(realterm::key_tables())),
                         emulator_and_table);

// The S key of non-Latin layouts, and the keys every layout shares.
INSTANTIATE_TEST_SUITE_P(Layout, TypedAtEmulator,
                         testing::Combine(testing::ValuesIn(EMULATORS),
                                          testing::ValuesIn(realterm::layout_tables())),
                         emulator_and_table);

// ---- how long Esc takes to quit ----

// Runs of the program in one terminal; the quickest of them is the figure,
// since a busy machine can only make a run slower.
constexpr int TIMED_RUNS = 5;

class QuitDelay : public EmulatorRun, public testing::WithParamInterface<terminal_emulator> {};

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST_P(QuitDelay, EscIsAsFastAsAnyOtherKey) {
    const terminal_emulator &emulator = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_emulator(emulator, TIMED_RUNS));
    if (IsSkipped()) {
        return;
    }
    std::vector<double> key_ms;
    std::vector<double> quit_ms;
    for (int run = 0; run < TIMED_RUNS; ++run) {
        ASSERT_NO_FATAL_FAILURE(wait_for_next_run());
        std::string datagram;
        const steady_clock::time_point pressed = steady_clock::now();
        ASSERT_TRUE(press_and_receive("s", &datagram));
        key_ms.push_back(milliseconds_since(pressed));
        EXPECT_EQ(datagram, "gTs");
        ASSERT_NO_FATAL_FAILURE(wait_until_reading());
        double quit = 0;
        ASSERT_NO_FATAL_FAILURE(quit_and_expect_status_one(&quit));
        quit_ms.push_back(quit);
    }
    std::ostringstream figures;
    figures << emulator.name << ": S to \"gTs\"";
    for (const double ms : key_ms) {
        figures << " " << ms;
    }
    figures << " ms; Esc to \"gTq\"";
    for (const double ms : quit_ms) {
        figures << " " << ms;
    }
    figures << " ms";
    std::printf("%s\n", figures.str().c_str());
    RecordProperty("figures", figures.str());
    // Every emulator here answers the program's question, and its answer
    // tells a lone Esc at once: no wait of the clock's (a tenth of a second)
    // stands between Esc and its quit. Timed from before xdotool starts, so
    // both include the typing path (tens of ms), which the margin leaves to
    // a loaded machine.
    EXPECT_LT(median_of(quit_ms), median_of(key_ms) + 30) << figures.str();
    EXPECT_LT(*std::min_element(quit_ms.begin(), quit_ms.end()), 100) << figures.str();
}

INSTANTIATE_TEST_SUITE_P(Emulator, QuitDelay, testing::ValuesIn(EMULATORS),
                         [](const testing::TestParamInfo<terminal_emulator> &info) {
                             return std::string(info.param.name);
                         });

// ---- xterm switched to 8-bit controls ----

// `printf '\033 G'` makes xterm send its replies with the 8-bit CSI, 0x9B:
// its answers are answers still, and each one ends the question it answers.
// (Its own probe of the keyboard, in 7-bit form, then finds no answer, before
// the run as after it.)
const terminal_emulator XTERM_WITH_8_BIT_CONTROLS{"xterm",
                                                  {"xterm"},
                                                  {"-xrm", "XTerm*metaSendsEscape: true", "-e",
                                                   "sh", "-c", "printf '\\033 G'; exec \"$@\"",
                                                   "sh"},
                                                  {},
                                                  {}};

TEST_F(EmulatorRun, XtermWithEightBitControlsQuitsOnEachLoneEsc) {
    ASSERT_NO_FATAL_FAILURE(start_emulator(XTERM_WITH_8_BIT_CONTROLS, 1));
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(wait_for_next_run());
    std::string datagram;
    ASSERT_TRUE(press_and_receive("s", &datagram));
    EXPECT_EQ(datagram, "gTs");
    ASSERT_NO_FATAL_FAILURE(wait_until_reading());
    // Longer than any wait of the clock's: a key pressed this long after Esc
    // is a key of its own, never Alt with the Esc.
    constexpr int KEY_LATER_MS = 300;
    ASSERT_TRUE(realterm::press_key("Escape"));
    if (!harness::receive_datagram(listener, &datagram, KEY_LATER_MS)) {
        ASSERT_TRUE(realterm::press_key("s"));
        ASSERT_TRUE(harness::receive_datagram(listener, &datagram, STEP_TIMEOUT_MS))
            << "neither Esc nor the S after it sent anything";
    }
    EXPECT_EQ(datagram, realterm::QUIT_DATAGRAM);
    std::string status;
    ASSERT_TRUE(wait_for_file(folder + "/status-1", STEP_TIMEOUT_MS + 10000, &status))
        << "the run did not end";
    EXPECT_EQ(status, "1\n");
    EXPECT_EQ(file_text(folder + "/mode-after-1"), file_text(folder + "/mode-before"));
}

} // namespace

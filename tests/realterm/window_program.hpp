// A program with a window on the test's display (a terminal emulator, Wine's
// console), and the keyboard: real key events through XTEST, as xdotool
// types them into the focused window.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace realterm {

struct window_program {
    pid_t pid = -1;
    std::string window; // its X window, as xdotool names it
};

// Starts ARGV in FOLDER, with ENVIRONMENT ("NAME=value") added to ours and its
// output in FOLDER/output.log; false when it could not be started.
bool start_window_program(window_program *program, const std::vector<std::string> &argv,
                          const std::vector<std::string> &environment, const std::string &folder);

// Finds the visible window that xdotool's SEARCH arguments name (the last
// one, when several match) and gives it the keyboard focus; false when none showed within the time.
bool focus_window(window_program *program, const std::vector<std::string> &search, int timeout_ms);

// Its wait status, or -1 when it has not ended within the time.
int wait_for_window_program(window_program *program, int timeout_ms);

// Ends it when it has not ended by itself.
void stop_window_program(window_program *program);

// A key as X names it ("s", "Up", "F1", "Caps_Lock"): pressed and released,
// or only pressed (held) or released. False when xdotool failed.
bool press_key(const char *name);
bool hold_key(const char *name);
bool release_key(const char *name);

} // namespace realterm

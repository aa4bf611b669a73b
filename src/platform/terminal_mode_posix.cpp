#ifndef _WIN32

#include "platform/terminal_mode_posix.hpp"
#include "platform/keyboard_protocol_posix.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace platform {

// ---- state shared with the signal handlers ----

static int terminal_fd = -1;
static termios saved_mode;
static termios key_mode;
// The run wants key mode whenever it is in the foreground, from the first
// wait to the end.
static volatile std::sig_atomic_t key_mode_wanted = 0;
// Key mode is on the terminal now: what the way out has to undo.
static volatile std::sig_atomic_t key_mode_on = 0;

// Puts the terminal back if key mode is on it. A job the shell has put in the
// background may still have to: with SIGTTOU held back the change is made,
// instead of stopping the process on its way out.
static void put_back_saved_mode() {
    if (!key_mode_on) {
        return;
    }
    key_mode_on = 0;
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    sigprocmask(SIG_BLOCK, &held, &previous);
    pop_keyboard_mode();
    tcsetattr(terminal_fd, TCSANOW, &saved_mode);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

static void put_key_mode() {
    key_mode_on = 1;
    tcsetattr(terminal_fd, TCSANOW, &key_mode);
    push_keyboard_mode();
}

static void restore_at_exit() {
    key_mode_wanted = 0;
    put_back_saved_mode();
}

// ---- signal handlers: put the terminal back, then the default action ----

static void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    put_back_saved_mode();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number); // delivered with the default action once we return
    errno = saved_errno;
}

static void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

static void on_stop_signal(int) {
    const int saved_errno = errno;
    put_back_saved_mode();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::raise(SIGTSTP); // stops here until SIGCONT
    install(SIGTSTP, on_stop_signal);
    errno = saved_errno;
}

static void on_continue_signal(int) {
    const int saved_errno = errno;
    // Only the foreground may set the mode; a job resumed in the background
    // gets it when it is brought forward and continued again.
    if (key_mode_wanted && tcgetpgrp(terminal_fd) == getpgrp()) {
        put_key_mode();
    }
    errno = saved_errno;
}

static constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void enter_key_mode(int terminal) {
    if (terminal_fd >= 0 || tcgetattr(terminal, &saved_mode) != 0) {
        return;
    }
    terminal_fd = terminal;
    key_mode = saved_mode;
    // No line editing, no echo, no literal-next; Ctrl-S and Enter arrive as
    // bytes. Ctrl-C still interrupts and output is still post-processed.
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    key_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;

    // Everything that puts the mode back is in place before it changes.
    std::atexit(restore_at_exit);
    for (const int signal_number : ENDING_SIGNALS) {
        install(signal_number, on_ending_signal);
    }
    install(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue_signal);
    key_mode_wanted = 1;
    put_key_mode();
}

} // namespace platform

#endif

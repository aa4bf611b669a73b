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

// Puts the terminal back if key mode is on it. Every signal is held back
// meanwhile: SIGTTOU, so that a job the shell has put in the background makes
// the change instead of stopping on its way out; the ending signals, so that
// none lands halfway and undoes the keyboard mode twice. One that came waits
// until the mode is back and then ends the process.
static void put_back_saved_mode() {
    if (!key_mode_on) {
        return;
    }
    sigset_t held;
    sigset_t previous;
    sigfillset(&held);
    sigprocmask(SIG_BLOCK, &held, &previous);
    pop_keyboard_mode();
    tcsetattr(terminal_fd, TCSANOW, &saved_mode);
    key_mode_on = 0;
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

// Only the foreground may set the mode; a job resumed in the background gets
// it when it is brought forward and continued again.
static bool may_take_key_mode() {
    return key_mode_wanted && tcgetpgrp(terminal_fd) == getpgrp();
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
    // A process group that no shell controls (the program run as a terminal's
    // own command) is never stopped: the kernel discards the stop, no SIGCONT
    // follows, and the run goes on as before, in key mode.
    if (!key_mode_on && may_take_key_mode()) {
        put_key_mode();
    }
    errno = saved_errno;
}

static void on_continue_signal(int) {
    const int saved_errno = errno;
    if (may_take_key_mode()) {
        put_key_mode();
    }
    errno = saved_errno;
}

// Every signal a handler can catch whose default action ends the process; the
// ones an implementation may lack are asked for by name.
static constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGALRM, SIGBUS,
    SIGFPE,    SIGILL, SIGPIPE, SIGSEGV, SIGUSR1, SIGUSR2,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGSYS
    SIGSYS,
#endif
#ifdef SIGTRAP
    SIGTRAP,
#endif
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGXFSZ
    SIGXFSZ,
#endif
};

// A signal the starter ignores (nohup's SIGHUP) ends or stops nothing, so it
// is left ignored.
static void install_unless_ignored(int signal_number, void (*handler)(int)) {
    struct sigaction found {};
    if (sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) {
        install(signal_number, handler);
    }
}

static void install_ending_signal_handlers() {
    for (const int signal_number : ENDING_SIGNALS) {
        install_unless_ignored(signal_number, on_ending_signal);
    }
#ifdef SIGRTMIN
    // The real-time signals end the process by default too.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        install_unless_ignored(signal_number, on_ending_signal);
    }
#endif
}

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
    install_ending_signal_handlers();
    install_unless_ignored(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue_signal);
    key_mode_wanted = 1;
    put_key_mode();
}

} // namespace platform

#endif

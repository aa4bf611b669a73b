#ifndef _WIN32

#include "platform/terminal_posix.hpp"
#include "decoder/decode_loop.hpp"
#include "platform/descriptor_bytes_posix.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace platform {

// ---- the terminal ----

// Everything about the terminal the run has changed, with one owner: this
// file. Its exchange changes only through the exchange's own functions.
struct posix_terminal {
    // Set before any handler is installed, then only read.
    int fd;
    termios saved_mode;
    termios key_mode;
    // ---- touched by the signal handlers too ----
    // The run wants key mode whenever it is in the foreground, from the first
    // wait until the way out begins.
    volatile std::sig_atomic_t key_mode_wanted;
    // Key mode is on the terminal now: what the way out has to undo.
    volatile std::sig_atomic_t key_mode_on;
    reader::terminal_exchange exchange;
};

static posix_terminal terminal{-1, {}, {}, 0, 0, {}};

static constexpr char DEVICE_ATTRIBUTES_QUESTION[] = "\x1b[c";
static constexpr char PASTE_MODE_QUESTION[] = "\x1b[?2004$p";
static constexpr char PASTE_MODE_ON[] = "\x1b[?2004h";
static constexpr char PASTE_MODE_OFF[] = "\x1b[?2004l";

// Async-signal-safe: write(2) of a constant. False when the terminal takes
// nothing, as a terminal opened for reading only.
template <std::size_t N> static bool write_constant(const char (&text)[N]) {
    std::size_t written = 0;
    while (written < N - 1) {
        const ssize_t count = ::write(terminal.fd, text + written, N - 1 - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// ---- the answers owed ----

static void note_owed_input(void *, const decoder::terminal_input &input) {
    reader::note_input(&terminal.exchange, input);
}

// Async-signal-safe (the decoder is a pure function): reads what the
// terminal sends until every answer owed has come, or the wait for them,
// counted from when the last question left, is over. It reads on from where the
// reader's decoder stopped, so that text inside a paste is never taken for
// an answer. A paste mode report among it says what to put back. Keys among
// it are lost, as keys typed on the way out or while stopped always are.
static void read_owed_answers() {
    unsigned char bytes[decoder::LONGEST_SEQUENCE * 2];
    std::size_t unfinished = 0;
    decoder::decoder_state state = reader::decoding_of(&terminal.exchange);
    // Not drained here: a line that never empties would hold the way out.
    reader::note_way_out(&terminal.exchange, monotonic_ms());
    for (;;) {
        const int left = reader::owed_answer_wait(&terminal.exchange, monotonic_ms());
        if (left <= 0 || wait_readable(terminal.fd, left) <= 0) {
            return;
        }
        const ssize_t count = ::read(terminal.fd, bytes + unfinished, sizeof bytes - unfinished);
        if (count <= 0) {
            return;
        }
        const std::size_t length = unfinished + static_cast<std::size_t>(count);
        const std::size_t taken = decoder::decode_bytes(
            &state, bytes, length, decoder::input_end::open, note_owed_input, nullptr);
        // What needs more is shorter than any key: it fits in what is left.
        unfinished = length - taken;
        std::memmove(bytes, bytes + taken, unfinished);
    }
}

// Gives the question back once it has left the terminal's output queue: on
// a slow line the output ahead of it takes seconds to go, and the answer's
// wait counts from here. A job in the background may drain as well, and
// SIGTTOU is held back meanwhile, so that the wait does not stop it.
static bool ask_for_answer(void *) {
    if (!write_constant(DEVICE_ATTRIBUTES_QUESTION)) {
        return false;
    }
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    sigprocmask(SIG_BLOCK, &held, &previous);
    while (tcdrain(terminal.fd) != 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

static const reader::byte_source terminal_source{read_descriptor, wait_descriptor,
                                                 ask_for_answer,  descriptor_clock,
                                                 &terminal.fd,    &terminal.exchange};

const reader::byte_source *terminal_bytes() {
    return &terminal_source;
}

// ---- key mode on and off ----

// Puts the terminal back if key mode is on it. Every signal is held back
// meanwhile: SIGTTOU, so that a job the shell has put in the background makes
// the change instead of stopping on its way out; the ending signals, so that
// none lands halfway. One that came waits until the terminal is back and then
// ends the process.
static void put_back_saved_mode() {
    if (!terminal.key_mode_on) {
        return;
    }
    sigset_t held;
    sigset_t previous;
    sigfillset(&held);
    sigprocmask(SIG_BLOCK, &held, &previous);
    // The answers first: the paste mode report may be among them.
    read_owed_answers();
    if (reader::paste_mode_ours(&terminal.exchange)) {
        write_constant(PASTE_MODE_OFF);
    }
    tcsetattr(terminal.fd, TCSANOW, &terminal.saved_mode);
    terminal.key_mode_on = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

static void put_key_mode() {
    terminal.key_mode_on = 1;
    tcsetattr(terminal.fd, TCSANOW, &terminal.key_mode);
    if (reader::paste_mode_ours(&terminal.exchange)) {
        write_constant(PASTE_MODE_ON);
    }
}

static void restore_at_exit() {
    terminal.key_mode_wanted = 0;
    put_back_saved_mode();
}

// ---- signal handlers: put the terminal back, then the default action ----

static void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    // From here on no SIGCONT may take key mode again.
    terminal.key_mode_wanted = 0;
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
    return terminal.key_mode_wanted && tcgetpgrp(terminal.fd) == getpgrp();
}

// A stop happens only where a shell can take the run back: the terminal is
// the run's controlling terminal, and its process group has a parent in
// another group of the same session. Elsewhere (a terminal's own command, a
// run under setsid) the kernel would discard the stop or no one could
// continue it, so nothing is put back.
static bool stop_can_happen() {
    const pid_t parent = getppid();
    return tcgetpgrp(terminal.fd) == getpgrp() && getpgid(parent) != getpgrp() &&
           getsid(parent) == getsid(0);
}

static void on_stop_signal(int) {
    const int saved_errno = errno;
    if (!stop_can_happen()) {
        errno = saved_errno;
        return;
    }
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
    if (!terminal.key_mode_on && may_take_key_mode()) {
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

static bool enter_key_mode(int fd) {
    if (terminal.fd >= 0 || tcgetattr(fd, &terminal.saved_mode) != 0) {
        return false;
    }
    terminal.fd = fd;
    termios &key_mode = terminal.key_mode;
    key_mode = terminal.saved_mode;
    // No line editing, no echo, no literal-next; Ctrl-S and Enter arrive as
    // bytes. Ctrl-C interrupts, also where the terminal had signals off, so
    // that a player can always leave; output is still post-processed.
    key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    key_mode.c_lflag |= ISIG;
    key_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;

    // Everything that puts the terminal back is in place before it changes.
    std::atexit(restore_at_exit);
    install_ending_signal_handlers();
    install_unless_ignored(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue_signal);
    terminal.key_mode_wanted = 1;
    terminal.key_mode_on = 1;
    tcsetattr(terminal.fd, TCSANOW, &terminal.key_mode);
    return true;
}

bool take_terminal(int fd) {
    // How it handles pastes is asked first, before the question every
    // terminal answers last, so that its report comes ahead of that answer.
    return enter_key_mode(fd) && write_constant(PASTE_MODE_QUESTION);
}

void switch_paste_mode_on() {
    // Noted first: a way out that begins during the write still puts it back.
    reader::note_paste_switched(&terminal.exchange);
    write_constant(PASTE_MODE_ON);
}

void act_on_input(const decoder::terminal_input &input) {
    if (input.kind != decoder::input_kind::signal) {
        return;
    }
    // Through the handlers that put the terminal back, as the byte would.
    switch (input.signal) {
    case decoder::signal_key::interrupt:
        std::raise(SIGINT);
        break;
    case decoder::signal_key::quit:
        std::raise(SIGQUIT);
        break;
    case decoder::signal_key::suspend:
        std::raise(SIGTSTP);
        break;
    }
}

} // namespace platform

#endif

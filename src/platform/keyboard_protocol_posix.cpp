#ifndef _WIN32

#include "platform/keyboard_protocol_posix.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

// The keyboard-protocol flags, then the device attributes: every terminal
// answers the second, so its answer ends the question.
static constexpr char QUESTION[] = "\x1b[?u\x1b[c";
// Flag 1 only: Esc and the encoded keys become unambiguous, while Enter, Tab
// and Backspace stay as they are, so a terminal left in it by a killed run can
// still be typed into.
static constexpr char PUSH_MODE[] = "\x1b[>1u";
static constexpr char POP_MODE[] = "\x1b[<u";

enum class question { not_asked, asking, unanswered, answered };

static question state = question::not_asked;
// Shared with the signal handlers.
static int terminal_fd = -1;
static volatile std::sig_atomic_t speaks_protocol = 0;
static volatile std::sig_atomic_t mode_pushed = 0;

// Async-signal-safe: write(2) of a constant. False when the terminal takes
// nothing, as a terminal opened for reading only.
template <std::size_t N> static bool write_constant(const char (&text)[N]) {
    std::size_t written = 0;
    while (written < N - 1) {
        const ssize_t count = ::write(terminal_fd, text + written, N - 1 - written);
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

void ask_keyboard_protocol(int terminal, key_reader *reader, const byte_source *source) {
    terminal_fd = terminal;
    if (!write_constant(QUESTION)) {
        return;
    }
    state = question::asking;
    while (state == question::asking) {
        // Each answer gets the wait; a reply that has begun arriving is read
        // to its end by the reader, so no half of it is left to become keys.
        if (reader->length == 0 && !source->wait_bytes(source->context, KEYBOARD_ANSWER_WAIT_MS)) {
            state = question::unanswered;
            break;
        }
        const int key = read_key(reader, source);
        if (key == INPUT_ENDED) {
            state = question::unanswered;
            break;
        }
        act_on_protocol_key(key);
        // Any other key: the player has begun, and the answer is late.
        if (state == question::asking && key != KEY_KEYBOARD_MODE_REPLY) {
            state = question::unanswered;
        }
    }
    push_keyboard_mode();
}

void push_keyboard_mode() {
    if (speaks_protocol && !mode_pushed) {
        mode_pushed = 1;
        write_constant(PUSH_MODE);
    }
}

void pop_keyboard_mode() {
    if (mode_pushed) {
        mode_pushed = 0;
        write_constant(POP_MODE);
    }
}

void act_on_protocol_key(int key) {
    switch (key) {
    // Through the handlers that put the terminal back, as the byte would.
    case KEY_INTERRUPT:
        std::raise(SIGINT);
        break;
    case KEY_QUIT_SIGNAL:
        std::raise(SIGQUIT);
        break;
    case KEY_SUSPEND:
        std::raise(SIGTSTP);
        break;
    case KEY_KEYBOARD_MODE_REPLY:
        // Only an answer to the question counts; a late one arrives after
        // the mode was chosen.
        if (state == question::asking) {
            speaks_protocol = 1;
        }
        break;
    case KEY_DEVICE_ATTRIBUTES_REPLY:
        if (state != question::not_asked) {
            state = question::answered;
        }
        break;
    default:
        break;
    }
}

bool answer_outstanding() {
    return state == question::unanswered;
}

void skip_waiting_keys(key_reader *reader, const byte_source *source) {
    while (reader->length > 0 || source->wait_bytes(source->context, 0)) {
        const int key = read_key(reader, source);
        if (key == INPUT_ENDED) {
            return;
        }
        act_on_protocol_key(key);
    }
}

} // namespace platform

#endif

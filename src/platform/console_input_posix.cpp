#ifndef _WIN32

#include "platform/console_input.hpp"
#include "platform/key_reader.hpp"
#include "platform/keyboard_protocol_posix.hpp"
#include "platform/terminal_mode_posix.hpp"

#include <cerrno>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

static bool checked_input = false;
static bool input_is_terminal = false;
static key_reader reader;

// Waits for bytes on FD, for MILLISECONDS or, when negative, with no limit:
// select's count, 0 when the time ran out, negative when the wait failed.
// select, not poll: poll answers POLLNVAL on a terminal opened as /dev/tty on
// macOS.
static int wait_readable(int fd, int milliseconds) {
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval limit{milliseconds / 1000, milliseconds % 1000 * 1000};
        const int count =
            ::select(fd + 1, &readable, nullptr, nullptr, milliseconds < 0 ? nullptr : &limit);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

static constexpr int NO_TIME_LIMIT = -1;

static long read_descriptor(void *context, unsigned char *into, std::size_t room) {
    const int fd = *static_cast<const int *>(context);
    for (;;) {
        const ssize_t count = ::read(fd, into, room);
        if (count >= 0) {
            return static_cast<long>(count);
        }
        // An input an earlier program left non-blocking is waited on, not
        // changed: its flags belong to everyone who shares it.
        const bool would_block = errno == EAGAIN || errno == EWOULDBLOCK;
        if (errno != EINTR && !(would_block && wait_readable(fd, NO_TIME_LIMIT) > 0)) {
            return -1;
        }
    }
}

static bool wait_descriptor(void *context, int milliseconds) {
    // A failed wait lets the read find out what is wrong.
    return wait_readable(*static_cast<const int *>(context), milliseconds) != 0;
}

static int input_fd = STDIN_FILENO;
static const byte_source input_source{read_descriptor, wait_descriptor, &input_fd};

input_handle get_input_handle() {
    if (!checked_input) {
        checked_input = true;
        input_is_terminal = isatty(input_fd) != 0;
        if (input_is_terminal) {
            enter_key_mode(input_fd);
            ask_keyboard_protocol(input_fd, &reader, &input_source);
        }
    }
    return input_fd;
}

void flush_input(input_handle input) {
    if (!input_is_terminal) {
        return;
    }
    if (answer_outstanding()) {
        skip_waiting_keys(&reader, &input_source);
    } else {
        tcflush(static_cast<int>(input), TCIFLUSH);
        discard_pending_bytes(&reader);
    }
}

bool read_input_event(input_handle, input_event *event) {
    const int key = read_key(&reader, &input_source);
    if (key == INPUT_ENDED) {
        return false;
    }
    // On a pipe such a key is as plain as the byte it stands for.
    if (input_is_terminal) {
        act_on_protocol_key(key);
    }
    *event = input_event{INPUT_KEY_EVENT, true, static_cast<virtual_key>(key)};
    return true;
}

} // namespace platform

#endif

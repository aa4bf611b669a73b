#ifndef _WIN32

#include "platform/console_input.hpp"
#include "platform/descriptor_bytes_posix.hpp"
#include "platform/terminal_posix.hpp"
#include "reader/key_reader.hpp"

#include <cstdlib>
#include <unistd.h>

namespace platform {

static bool checked_input = false;
static bool input_is_terminal = false;
static reader::key_reader reader;

static int input_fd = STDIN_FILENO;
// A pipe or a file: nothing to ask, and the clock tells a lone ESC.
static const reader::byte_source stream_source{read_descriptor,  wait_descriptor, nullptr,
                                               descriptor_clock, &input_fd,       nullptr};

// The normal way out, ahead of the terminal's own (handlers run last first):
// what the run read but did not decode may say how to put the terminal back.
static void note_reports_at_exit() {
    reader::note_pending_reports(&reader, terminal_bytes());
}

input_handle get_input_handle() {
    if (!checked_input) {
        checked_input = true;
        input_is_terminal = isatty(input_fd) != 0;
        if (input_is_terminal && take_terminal(input_fd)) {
            std::atexit(note_reports_at_exit);
            reader::ask_terminal(&reader, terminal_bytes());
            switch_paste_mode_on();
        }
    }
    return input_fd;
}

void flush_input(input_handle) {
    if (!input_is_terminal || reader::keeps_waiting_input(&reader)) {
        return;
    }
    decoder::terminal_input input{};
    while (reader::read_waiting_input(&reader, terminal_bytes(), &input)) {
        act_on_input(input);
    }
}

bool read_input_event(input_handle, input_event *event) {
    decoder::terminal_input input{};
    if (!reader::read_input(&reader, input_is_terminal ? terminal_bytes() : &stream_source,
                            &input)) {
        return false;
    }
    // On a pipe an encoded signal key is as plain as the byte it stands for.
    if (input_is_terminal) {
        act_on_input(input);
    }
    *event = event_of(input);
    return true;
}

} // namespace platform

#endif

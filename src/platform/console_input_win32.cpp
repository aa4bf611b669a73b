#ifdef _WIN32

#include "platform/console_input.hpp"
#include "platform/key_reader.hpp"
#include "platform/layout_keys.hpp"
#include "platform/timed_wait.hpp"

#include <windows.h>

namespace platform {

// ---- how standard input is read: checked once, at the first wait ----

static bool checked_input = false;
static bool input_is_console = false;
static HANDLE input = INVALID_HANDLE_VALUE;
// Bytes of a key sequence: from the stream, or from the character records
// of a console left in virtual-terminal input mode.
static key_reader reader;

static HANDLE handle_of(input_handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

input_handle get_input_handle() {
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (!checked_input) {
        checked_input = true;
        DWORD mode = 0;
        input_is_console = GetConsoleMode(input, &mode) != 0;
    }
    return reinterpret_cast<input_handle>(input);
}

void flush_input(input_handle handle) {
    if (input_is_console) {
        FlushConsoleInputBuffer(handle_of(handle));
        discard_pending_bytes(&reader);
    }
}

// ---- standard input that is a pipe or a file ----

static long read_stream(void *, unsigned char *into, std::size_t room) {
    DWORD count = 0;
    if (!ReadFile(input, into, static_cast<DWORD>(room), &count, nullptr)) {
        return -1; // the writer has gone, or the read failed: input ended
    }
    return static_cast<long>(count);
}

static bool pipe_has_bytes(void *) {
    DWORD available = 0;
    return !PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0;
}

static unsigned long long tick_count(void *) {
    return GetTickCount64();
}

static constexpr DWORD PIPE_CHECK_MS = 1;

static void pause_between_checks(void *) {
    Sleep(PIPE_CHECK_MS);
}

static bool wait_stream(void *, int milliseconds) {
    // A file always has its next bytes; a pipe is asked until the time runs out.
    const timed_wait_steps steps{pipe_has_bytes, tick_count, pause_between_checks, nullptr};
    return wait_until_ready(&steps, milliseconds);
}

// Nothing here answers a question: the clock tells a lone ESC.
static const byte_source stream_source{read_stream, wait_stream, nullptr, nullptr, nullptr};

// ---- character records of a console in virtual-terminal input mode ----

static bool is_sequence_byte(const INPUT_RECORD &record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.wVirtualKeyCode == 0 && record.Event.KeyEvent.uChar.AsciiChar != 0;
}

static long read_sequence_byte(void *, unsigned char *into, std::size_t) {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(input, &record, 1, &count)) {
            return -1;
        }
        if (count == 1 && is_sequence_byte(record)) {
            into[0] = static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
            return 1;
        }
    }
}

static bool wait_sequence_byte(void *, int milliseconds) {
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        const DWORD left = milliseconds_left(started, GetTickCount64(), milliseconds);
        if (WaitForSingleObject(input, left) != WAIT_OBJECT_0) {
            return false;
        }
        INPUT_RECORD record;
        DWORD count = 0;
        if (!PeekConsoleInputA(input, &record, 1, &count)) {
            return true; // the read finds out what is wrong
        }
        if (count == 0) {
            continue;
        }
        if (is_sequence_byte(record)) {
            return true;
        }
        // Key releases and other records between the bytes are not part of it.
        ReadConsoleInputA(input, &record, 1, &count);
    }
}

static const byte_source sequence_source{read_sequence_byte, wait_sequence_byte, nullptr, nullptr,
                                         nullptr};

// A key from the reader; false once its input has ended or failed. Signal
// keys here are only their bytes.
static bool decoded_event(const byte_source *source, input_event *event) {
    terminal_input input{};
    if (!read_input(&reader, source, &input)) {
        return false;
    }
    *event = event_of(input);
    return true;
}

// Windows keeps the Latin key codes on the keys of a non-Latin layout. Wine
// in a UTF-8 locale does not find the letters of some such layouts (Russian,
// Greek, Ukrainian) and gives their keys codes of its own (0xE9 for the S key
// of a Russian layout), but the record still carries the character, in the
// console's code page.
static virtual_key record_key(const INPUT_RECORD &record) {
    const WORD code = record.Event.KeyEvent.wVirtualKeyCode;
    const char character = record.Event.KeyEvent.uChar.AsciiChar;
    if (record.EventType != KEY_EVENT || (code >= KEY_A && code <= KEY_A + ('Z' - 'A')) ||
        character == 0) {
        return code;
    }
    wchar_t wide = 0;
    if (MultiByteToWideChar(GetConsoleCP(), 0, &character, 1, &wide, 1) == 1 &&
        is_s_key_character(wide)) {
        return KEY_S;
    }
    return code;
}

bool read_input_event(input_handle handle, input_event *event) {
    if (!input_is_console) {
        return decoded_event(&stream_source, event);
    }
    INPUT_RECORD record{};
    DWORD count = 0;
    // A console that can no longer be read would otherwise be asked forever.
    if (!ReadConsoleInputA(handle_of(handle), &record, 1, &count)) {
        return false;
    }
    if (is_sequence_byte(record)) {
        // Cursor keys of a console in virtual-terminal input mode arrive as
        // the characters of their sequence; they count within this read.
        reader.pending[0] = static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
        reader.length = 1;
        reader.ended = false;
        return decoded_event(&sequence_source, event);
    }
    *event = input_event{record.EventType, record.Event.KeyEvent.bKeyDown != 0, record_key(record)};
    return true;
}

} // namespace platform

#endif

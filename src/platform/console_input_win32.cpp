#ifdef _WIN32

#include "decoder/layout_keys.hpp"
#include "platform/console_input.hpp"
#include "reader/key_reader.hpp"
#include "reader/timed_wait.hpp"

#include <windows.h>

namespace platform {

// ---- how standard input is read: checked once, at the first wait ----

static bool checked_input = false;
static bool input_is_console = false;
static HANDLE input = INVALID_HANDLE_VALUE;
// Bytes of a key sequence: from the stream, or from the character records
// of a console left in virtual-terminal input mode.
static reader::key_reader reader;
// The bytes of a character record not yet handed to the reader: a character
// outside ASCII is its UTF-8 bytes, as a terminal sends it.
static unsigned char record_bytes[4];
static std::size_t record_bytes_left = 0;
static std::size_t record_bytes_at = 0;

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
        reader::discard_pending_bytes(&reader);
        record_bytes_left = 0;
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

// A failed question is no answer: under Wine it fails on a Linux pipe, and
// taking that for bytes would make the wait for a lone ESC a blocking read.
static bool pipe_has_bytes(void *) {
    DWORD available = 0;
    return PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

static unsigned long long tick_count(void *) {
    return GetTickCount64();
}

static constexpr DWORD PIPE_CHECK_MS = 1;

static void pause_between_checks(void *) {
    Sleep(PIPE_CHECK_MS);
}

static bool wait_stream(void *, int milliseconds) {
    switch (GetFileType(input)) {
    case FILE_TYPE_DISK:
        return true; // a file always has its next bytes, or its end
    case FILE_TYPE_PIPE: {
        // A pipe signals nothing: it is asked until the time runs out.
        const reader::timed_wait_steps steps{pipe_has_bytes, tick_count, pause_between_checks,
                                             nullptr};
        return reader::wait_until_ready(&steps, milliseconds);
    }
    default:
        // A character device that is not a console is signalled when it can be read.
        return WaitForSingleObject(input, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    }
}

// Nothing here answers a question: the clock tells a lone ESC.
static const reader::byte_source stream_source{read_stream, wait_stream, nullptr,
                                               nullptr,     nullptr,     nullptr};

// ---- character records of a console in virtual-terminal input mode ----

static bool is_sequence_character(const INPUT_RECORD &record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.wVirtualKeyCode == 0 &&
           record.Event.KeyEvent.uChar.UnicodeChar != 0;
}

// A surrogate half alone converts to the replacement character: no key of ours.
static void take_sequence_character(const INPUT_RECORD &record) {
    const wchar_t character = record.Event.KeyEvent.uChar.UnicodeChar;
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, &character, 1, reinterpret_cast<char *>(record_bytes),
                            static_cast<int>(sizeof record_bytes), nullptr, nullptr);
    record_bytes_at = 0;
    record_bytes_left = length > 0 ? static_cast<std::size_t>(length) : 0;
}

static long read_sequence_byte(void *, unsigned char *into, std::size_t room) {
    while (record_bytes_left == 0) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputW(input, &record, 1, &count)) {
            return -1;
        }
        if (count == 1 && is_sequence_character(record)) {
            take_sequence_character(record);
        }
    }
    std::size_t length = 0;
    while (length < room && record_bytes_left > 0) {
        into[length++] = record_bytes[record_bytes_at++];
        --record_bytes_left;
    }
    return static_cast<long>(length);
}

static bool wait_sequence_byte(void *, int milliseconds) {
    if (record_bytes_left > 0) {
        return true;
    }
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        const DWORD left = reader::milliseconds_left(started, GetTickCount64(), milliseconds);
        if (WaitForSingleObject(input, left) != WAIT_OBJECT_0) {
            return false;
        }
        INPUT_RECORD record;
        DWORD count = 0;
        if (!PeekConsoleInputW(input, &record, 1, &count)) {
            return true; // the read finds out what is wrong
        }
        if (count == 0) {
            continue;
        }
        if (is_sequence_character(record)) {
            return true;
        }
        // Key releases and other records between the bytes are not part of it.
        ReadConsoleInputW(input, &record, 1, &count);
    }
}

static const reader::byte_source sequence_source{
    read_sequence_byte, wait_sequence_byte, nullptr, nullptr, nullptr, nullptr};

// A key from the reader; false once its input has ended or failed. Signal
// keys here are only their bytes.
static bool decoded_event(const reader::byte_source *source, input_event *event) {
    decoder::terminal_input input{};
    if (!reader::read_input(&reader, source, &input)) {
        return false;
    }
    *event = event_of(input);
    return true;
}

// Windows keeps the Latin key codes on the keys of a non-Latin layout. Wine
// in a UTF-8 locale does not find the letters of some such layouts (Russian,
// Greek, Ukrainian) and gives their keys codes of its own (0xE9 for the S key
// of a Russian layout), but the record still carries the character. It is
// read wide: a console's code page may have no place for it (Ukrainian's і
// in code page 866, Russian's ы outside a Russian locale).
static decoder::virtual_key record_key(const INPUT_RECORD &record) {
    const WORD code = record.Event.KeyEvent.wVirtualKeyCode;
    if (record.EventType == KEY_EVENT &&
        !(code >= decoder::KEY_A && code <= decoder::KEY_A + ('Z' - 'A')) &&
        decoder::is_s_key_character(record.Event.KeyEvent.uChar.UnicodeChar)) {
        return decoder::KEY_S;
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
    if (!ReadConsoleInputW(handle_of(handle), &record, 1, &count)) {
        return false;
    }
    if (is_sequence_character(record)) {
        // Cursor keys of a console in virtual-terminal input mode arrive as
        // the characters of their sequence; they count within this read.
        take_sequence_character(record);
        return decoded_event(&sequence_source, event);
    }
    *event = input_event{record.EventType, record.Event.KeyEvent.bKeyDown != 0, record_key(record)};
    return true;
}

} // namespace platform

#endif

// Starts a console program on this console and, once it shows its help line,
// writes key records into the console's input as a console sends them: the
// characters of a sequence with no key code (virtual-terminal input mode), a
// character outside ASCII, and records that are no key queued in one write
// with the key behind them. Its exit status is the program's.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr DWORD SHOWN_TIMEOUT_MS = 60000;
constexpr DWORD POLL_MS = 50;
// The program's reads cannot be watched: after this long it is in its wait.
constexpr DWORD SETTLE_MS = 500;
constexpr WORD LEFT = 0x25;
constexpr WORD ESCAPE = 0x1B;

INPUT_RECORD key(bool down, WORD code, wchar_t character) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = code;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

INPUT_RECORD pointer_move() {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    return record;
}

INPUT_RECORD focus() {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

bool shows_help(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        return false;
    }
    wchar_t line[256];
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        DWORD read = 0;
        const DWORD width = static_cast<DWORD>(info.dwSize.X) < 255 ? info.dwSize.X : 255;
        ReadConsoleOutputCharacterW(screen, line, width, COORD{0, row}, &read);
        line[read] = L'\0';
        if (std::wcsstr(line, L"Press S to start") != nullptr) {
            return true;
        }
    }
    return false;
}

void write_records(HANDLE input, const INPUT_RECORD *records, DWORD count) {
    DWORD written = 0;
    WriteConsoleInputW(input, records, count, &written);
    Sleep(SETTLE_MS);
}

} // namespace

int main(int argument_count, char **arguments) {
    if (argument_count < 2) {
        std::fprintf(stderr, "usage: console_records PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    char command[4096] = "";
    for (int at = 1; at < argument_count; ++at) {
        std::strcat(command, "\"");
        std::strcat(command, arguments[at]);
        std::strcat(command, "\" ");
    }
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &started)) {
        std::fprintf(stderr, "cannot start %s: %lu\n", arguments[1], GetLastError());
        return 2;
    }
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    for (DWORD waited = 0; !shows_help(screen) && waited < SHOWN_TIMEOUT_MS; waited += POLL_MS) {
        Sleep(POLL_MS);
    }
    Sleep(SETTLE_MS);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // The up arrow as a console in virtual-terminal input mode sends it.
    const INPUT_RECORD up[] = {key(true, 0, L'\x1b'), key(true, 0, L'['), key(true, 0, L'A')};
    write_records(input, up, 3);
    // The S key of a Russian layout, as a character alone.
    const INPUT_RECORD yeru[] = {key(true, 0, L'\x044b'), key(false, 0, L'\x044b')};
    write_records(input, yeru, 2);
    // Records that are no key, with the key behind them in the same write.
    const INPUT_RECORD behind[] = {pointer_move(), focus(), key(false, LEFT, 0),
                                   key(true, LEFT, 0)};
    write_records(input, behind, 4);
    const INPUT_RECORD quit[] = {key(true, ESCAPE, L'\x1b')};
    write_records(input, quit, 1);
    WaitForSingleObject(started.hProcess, SHOWN_TIMEOUT_MS);
    DWORD status = 2;
    GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}

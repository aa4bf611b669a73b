#ifdef _WIN32

#include "platform/shown_text.hpp"

#include <cstring>
#include <windows.h>

namespace platform {

// Room for the longest piece of text: an argument of a command line, which
// holds 32767 characters, with up to three bytes of UTF-8 each.
static constexpr int PIECE_CHARACTERS = 32768;
static wchar_t wide_text[PIECE_CHARACTERS];
static char text_bytes[3 * PIECE_CHARACTERS];

static const wchar_t CONSOLE_LINE_END[] = L"\r\n";

// LENGTH bytes of UTF-8 at TEXT on STREAM: to a console as characters, which
// it shows whatever its code page, with the C runtime's CR LF for each line
// end; elsewhere (a pipe, a file) through STREAM as the bytes of the
// console's code page, or of the system's where there is no console.
static void show_piece(std::FILE *stream, const char *text, int length) {
    if (length == 0) {
        return;
    }
    const int characters =
        MultiByteToWideChar(CP_UTF8, 0, text, length, wide_text, PIECE_CHARACTERS);
    const HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0) {
        // What the C runtime holds for this console goes first.
        std::fflush(stream);
        int line_start = 0;
        for (int at = 0; at <= characters; ++at) {
            if (at == characters || wide_text[at] == L'\n') {
                DWORD written = 0;
                WriteConsoleW(handle, wide_text + line_start, static_cast<DWORD>(at - line_start),
                              &written, nullptr);
                if (at < characters) {
                    WriteConsoleW(handle, CONSOLE_LINE_END, 2, &written, nullptr);
                }
                line_start = at + 1;
            }
        }
        return;
    }
    // GetConsoleOutputCP gives 0, which is CP_ACP, where there is no console.
    const int bytes =
        WideCharToMultiByte(GetConsoleOutputCP(), 0, wide_text, characters, text_bytes,
                            static_cast<int>(sizeof text_bytes), nullptr, nullptr);
    if (bytes > 0) {
        std::fwrite(text_bytes, 1, static_cast<std::size_t>(bytes), stream);
    }
}

void show_text(std::FILE *stream, const char *format, const char *text) {
    const char *directive = std::strstr(format, "%s");
    show_piece(stream, format, static_cast<int>(directive - format));
    show_piece(stream, text, static_cast<int>(std::strlen(text)));
    show_piece(stream, directive + 2, static_cast<int>(std::strlen(directive + 2)));
}

} // namespace platform

#endif

#ifndef _WIN32

#include "platform/shown_text.hpp"

namespace platform {

// The terminal shows the bytes as typed, in its own character set.
void show_text(std::FILE *stream, const char *format, const char *text) {
    std::fprintf(stream, format, text);
}

} // namespace platform

#endif

// Text for the player on standard output or standard error, in the characters
// of whoever shows it. On Windows the program's text is UTF-8 (the command
// line is read wide, program_arguments.hpp): a console is given it as
// characters, whatever its code page, and a pipe or a file the bytes of the
// console's output code page; ASCII text is the same bytes everywhere.
#pragma once

#include <cstdio>

namespace platform {

// FORMAT, whose one directive is %s, with TEXT in its place, on STREAM
// (stdout or stderr).
void show_text(std::FILE *stream, const char *format, const char *text);

} // namespace platform

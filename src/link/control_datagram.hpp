// The control datagram: the only bytes keyremote ever puts on the network.
// Two bytes of mode tag and one command letter, no terminator, no framing.
#pragma once

#include <cstddef>

namespace control_link {

inline constexpr unsigned short CONTROL_PORT = 2424;

inline constexpr char MODE_TAG_BLOKAN[] = "gT";
inline constexpr char MODE_TAG_SNAKE[] = "gS";

inline constexpr char COMMAND_START = 's';
inline constexpr char COMMAND_LEFT = 'l';
inline constexpr char COMMAND_RIGHT = 'r';
inline constexpr char COMMAND_UP = 'u';
inline constexpr char COMMAND_DOWN = 'd';
inline constexpr char COMMAND_DROP = 'm';
inline constexpr char COMMAND_QUIT = 'q';

// Each command by its letter and the word that names it, in the monitor's
// lines and in the key help. A new command is one letter above and one row.
struct command_name {
    char command_letter;
    const char *word;
};

// Every document that lists the commands (the manual pages, doc/usage.md)
// lists them in this order; a test holds the documents to it.
inline constexpr command_name COMMAND_NAMES[] = {
    {COMMAND_START, "start"}, {COMMAND_LEFT, "left"}, {COMMAND_RIGHT, "right"}, {COMMAND_UP, "up"},
    {COMMAND_DOWN, "down"},   {COMMAND_DROP, "drop"}, {COMMAND_QUIT, "quit"},
};

// The word of a command letter, or nullptr for a letter that is no command.
const char *command_word(char command_letter);

// The modes by the words that name them on the command line and in the monitor.
struct mode_name {
    const char *keyword;
    const char *mode_tag;
};

inline constexpr mode_name MODE_NAMES[] = {
    {"snake", MODE_TAG_SNAKE},
    {"blokan", MODE_TAG_BLOKAN},
};

inline constexpr std::size_t MESSAGE_BUFFER_SIZE = 16;

// Holds the run's mode tag; each command is written over the tag's terminator.
struct message_buffer {
    char bytes[MESSAGE_BUFFER_SIZE];
    std::size_t tag_length;
};

struct datagram {
    const char *bytes;
    std::size_t length;
};

// Copies the tag with its terminator and measures it once for the whole run.
void prepare_message(message_buffer *message, const char *mode_tag);

// Writes the letter after the tag; the datagram is the tag and the letter.
datagram compose_command(message_buffer *message, char command_letter);

} // namespace control_link

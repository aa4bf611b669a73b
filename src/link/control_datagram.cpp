/*
 * Builds datagrams as a mode tag followed by one command letter, in a buffer reused between
 * commands.
 */
#include "link/control_datagram.hpp"

#include <cstring>

namespace control_link {

const char *command_word(char command_letter) {
    for (const command_name &command : COMMAND_NAMES) {
        if (command.command_letter == command_letter) {
            return command.word;
        }
    }
    return nullptr;
}

void prepare_message(message_buffer *message, const char *mode_tag) {
    std::memset(message->bytes, 0, sizeof message->bytes);
    // Leaves two bytes free, for the letter and a closing zero, so strlen stays inside the buffer.
    std::strncpy(message->bytes, mode_tag, sizeof message->bytes - 2);
    message->tag_length = std::strlen(message->bytes);
}

datagram compose_command(message_buffer *message, char command_letter) {
    // With tag "gT" the letter 's' lands at index 2, giving "gTs", length 3.
    message->bytes[message->tag_length] = command_letter;
    return datagram{message->bytes, message->tag_length + 1};
}

} // namespace control_link

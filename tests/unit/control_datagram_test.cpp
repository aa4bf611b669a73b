/*
 * Checks the bytes that control_link builds for a command: the mode's tag followed by one command
 * letter. A caller prepares a message buffer once with a tag, then composes each command into that
 * same buffer and gets back a datagram with its bytes and length. The table covers each listed
 * command in both modes, from a fresh buffer each time. The last test composes twice in one
 * buffer, since a letter left over or a damaged tag would show only on reuse.
 */
#include "link/control_datagram.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using case_table::PrintTo;

// One mode and command, with the exact bytes they must give.
struct datagram_case {
    const char *name;
    const char *mode_tag;
    char command_letter;
    // Written as plain bytes and not built from the link's constants, so that changing a tag or a
    // letter there fails a case here instead of changing both sides alike.
    const char *bytes;
};

class ControlDatagram : public testing::TestWithParam<datagram_case> {};

TEST_P(ControlDatagram, IsTheTagAndTheLetterAndNothingElse) {
    const datagram_case &expected = GetParam();
    // Left without a value of its own: prepare_message has to put the tag in before
    // compose_command may add a letter.
    control_link::message_buffer message;
    control_link::prepare_message(&message, expected.mode_tag);
    const control_link::datagram sent =
        control_link::compose_command(&message, expected.command_letter);
    // The string is built from the datagram's own length, so a byte too many, such as a
    // terminator, or one too few fails as surely as a wrong one. The expected side is fixed at
    // three bytes: two for the tag, one for the letter.
    EXPECT_EQ(std::string(sent.bytes, sent.length), std::string(expected.bytes, 3));
}

// Two modes with seven commands each make 14 cases. A new command needs a row for each mode, as
// nothing here counts them against the link's own table.
INSTANTIATE_TEST_SUITE_P(BothModesEveryCommand, ControlDatagram,
                         testing::Values(datagram_case{"BlokanStart", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_START, "\x67\x54\x73"},
                                         datagram_case{"BlokanLeft", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_LEFT, "\x67\x54\x6c"},
                                         datagram_case{"BlokanRight", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_RIGHT, "\x67\x54\x72"},
                                         datagram_case{"BlokanUp", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_UP, "\x67\x54\x75"},
                                         datagram_case{"BlokanDown", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_DOWN, "\x67\x54\x64"},
                                         datagram_case{"BlokanDrop", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_DROP, "\x67\x54\x6d"},
                                         datagram_case{"BlokanQuit", control_link::MODE_TAG_BLOKAN,
                                                       control_link::COMMAND_QUIT, "\x67\x54\x71"},
                                         datagram_case{"SnakeStart", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_START, "\x67\x53\x73"},
                                         datagram_case{"SnakeLeft", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_LEFT, "\x67\x53\x6c"},
                                         datagram_case{"SnakeRight", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_RIGHT, "\x67\x53\x72"},
                                         datagram_case{"SnakeUp", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_UP, "\x67\x53\x75"},
                                         datagram_case{"SnakeDown", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_DOWN, "\x67\x53\x64"},
                                         datagram_case{"SnakeDrop", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_DROP, "\x67\x53\x6d"},
                                         datagram_case{"SnakeQuit", control_link::MODE_TAG_SNAKE,
                                                       control_link::COMMAND_QUIT, "\x67\x53\x71"}),
                         case_table::case_name());

TEST(ControlDatagramBuffer, EachCommandReplacesTheLastAndTheTagStays) {
    control_link::message_buffer message;
    control_link::prepare_message(&message, control_link::MODE_TAG_SNAKE);
    // The tag's length is also the index at which the letter goes: bytes 0 and 1 hold "gS", byte 2
    // the command.
    EXPECT_EQ(message.tag_length, 2u);
    // This result is dropped on purpose; the call only leaves its letter in the buffer for the
    // next one to overwrite.
    control_link::compose_command(&message, control_link::COMMAND_DOWN);
    const control_link::datagram second =
        control_link::compose_command(&message, control_link::COMMAND_QUIT);
    // Had the second letter been added behind the first, the text would be four bytes long and
    // would not match.
    EXPECT_EQ(std::string(second.bytes, second.length), "gSq");
    // The byte after the letter is the tag's old terminator, never sent.
    EXPECT_EQ(message.bytes[3], '\0');
}

} // namespace

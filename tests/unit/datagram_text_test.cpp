/*
 * Checks the one-line text that the monitor prints for a received datagram: mode, command and
 * quoted bytes for a known one, the byte count and quoted bytes for any other. Each test passes
 * raw bytes to describe_datagram and looks at the text it wrote. The tests after the table cover
 * long payloads, bytes unfit for a terminal, and a buffer too small for the text.
 */
#include "monitor/datagram_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passes the length along, so zero bytes inside the payload count; the answer is read up to its
// terminating zero.
std::string described(const std::string &bytes) {
    char text[monitor::DESCRIPTION_SIZE];
    monitor::describe_datagram(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                               text, sizeof text);
    return text;
}

struct description_case {
    // A std::string, since a payload may hold a zero byte, which would end a plain C string early.
    std::string bytes;
    const char *expected;
};

const description_case DESCRIPTIONS[] = {
    {"gTs", "blokan start \"gTs\""},
    {"gTl", "blokan left \"gTl\""},
    {"gTr", "blokan right \"gTr\""},
    {"gTu", "blokan up \"gTu\""},
    {"gTd", "blokan down \"gTd\""},
    {"gTm", "blokan drop \"gTm\""},
    {"gTq", "blokan quit \"gTq\""},
    {"gSs", "snake start \"gSs\""},
    {"gSq", "snake quit \"gSq\""},
    {"", "not a control datagram, 0 bytes: \"\""},
    {"g", "not a control datagram, 1 byte: \"g\""},
    {"gT", "not a control datagram, 2 bytes: \"gT\""},
    {"gTsq", "not a control datagram, 4 bytes: \"gTsq\""},
    {"gTS", "not a control datagram, 3 bytes: \"gTS\""}, // letters are lower case
    {"gXs", "not a control datagram, 3 bytes: \"gXs\""}, // no such mode
    {"GTs", "not a control datagram, 3 bytes: \"GTs\""},
    {std::string("gT\0", 3), "not a control datagram, 3 bytes: \"gT\\x00\""},
    {"\x1b[2J\x1b]0;x\x07", "not a control datagram, 10 bytes: \"\\x1b[2J\\x1b]0;x\\x07\""},
    {"\"\\", "not a control datagram, 2 bytes: \"\\\"\\\\\""},
    {"\x7f\x80\xff\r\n", "not a control datagram, 5 bytes: \"\\x7f\\x80\\xff\\x0d\\x0a\""},
};

TEST(DescribeDatagram, SaysWhatEachDatagramIs) {
    for (const description_case &c : DESCRIPTIONS) {
        EXPECT_EQ(described(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    }
}

TEST(DescribeDatagram, ShortensLongPayloadsAndGivesTheirLength) {
    // Each 0xff is shown as the four characters \xff, so even the 64 bytes shown take 256
    // characters; the whole payload would take over 262000.
    const std::string longest(65507, '\xff');
    const std::string text = described(longest);
    EXPECT_EQ(text.rfind("not a control datagram, 65507 bytes: \"", 0), 0u) << text;
    EXPECT_NE(text.find("\"... (the first 64 shown)"), std::string::npos) << text;
    EXPECT_LT(text.size(), monitor::DESCRIPTION_SIZE);
}

TEST(DescribeDatagram, NeverPassesAControlByteOn) {
    // Each byte value is tried alone, in the command letter's place after a tag, and 100 times
    // over, which goes past the 64 bytes shown and so takes the shortened form.
    for (int byte = 0; byte < 256; ++byte) {
        for (const std::string &bytes :
             {std::string(1, static_cast<char>(byte)), std::string("gT") + static_cast<char>(byte),
              std::string(100, static_cast<char>(byte))}) {
            for (const char c : described(bytes)) {
                const unsigned char shown = static_cast<unsigned char>(c);
                ASSERT_TRUE(shown >= 0x20 && shown <= 0x7e) << "byte " << byte;
            }
        }
    }
}

TEST(DescribeDatagram, CutsOffAtTheRoomGiven) {
    // Room for seven characters and the terminating zero, so "blokan start" is cut after its
    // blank.
    char text[8];
    monitor::describe_datagram(reinterpret_cast<const unsigned char *>("gTs"), 3, text,
                               sizeof text);
    EXPECT_STREQ(text, "blokan ");
}

} // namespace

/*
 * Holds read_address_text to a table of texts, each marked as an address with its value, as
 * refused, or as a name. A row goes from ADDRESS_TEXT_CASES through GetParam() into the one test
 * body, which checks the kind of every row and the value of addresses alone. Those values are also
 * compared with the system's inet_addr, so that the two cannot come to differ unnoticed on the
 * address forms listed.
 */
#include "link/address_text.hpp"
#include "platform/sockets.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using case_table::PrintTo;
using control_link::address_kind;

// Refused texts and names carry a value of 0 only to fill the field: the test does not look at it,
// so such a row says nothing about reading.value.
struct address_text_case {
    const char *name;
    const char *text;
    address_kind kind;
    std::uint32_t value; // host byte order, for an address
};

// The last part fills all the bytes that the parts before it leave. In 10.1.513 the first two take
// a byte each and 513, 0x0201, fills the low 16 bits, which gives 0x0A010201. The limits follow
// from this: 65535 for the last of three parts, 16777215 for the last of two.
const address_text_case ADDRESS_TEXT_CASES[] = {
    // inet_addr's forms, each the whole text.
    {"DottedQuad", "192.168.1.20", address_kind::address, 0xC0A80114},
    {"TwoParts", "127.1", address_kind::address, 0x7F000001},
    {"ThreeParts", "10.1.513", address_kind::address, 0x0A010201},
    {"OneNumber", "2130706433", address_kind::address, 0x7F000001},
    {"HexadecimalParts", "0x7f.0.0.1", address_kind::address, 0x7F000001},
    {"HexadecimalInCapitals", "0X7F.0XFF.0Xa.0x0B", address_kind::address, 0x7FFF0A0B},
    {"HexadecimalWithLeadingZeros", "0x007f.1", address_kind::address, 0x7F000001},
    {"LonePartZero", "0", address_kind::address, 0},
    {"ZeroParts", "0.0.0.0", address_kind::address, 0},
    {"LargestOfEachPart", "255.255.255.255", address_kind::address, 0xFFFFFFFF},
    {"LargestLastOfThree", "1.2.65535", address_kind::address, 0x0102FFFF},
    {"LargestLastOfTwo", "1.16777215", address_kind::address, 0x01FFFFFF},
    {"LargestNumber", "4294967295", address_kind::address, 0xFFFFFFFF},
    // A leading zero and more digits: inet_addr reads octal, and reads
    // 192.168.001.010 as 192.168.1.8.
    {"ZeroPaddedParts", "192.168.001.010", address_kind::refused, 0},
    {"ZeroPaddedLoopback", "127.000.000.010", address_kind::refused, 0},
    {"OctalAllOnes", "0377.0377.0377.0377", address_kind::refused, 0},
    {"TwoZeros", "00", address_kind::refused, 0},
    {"OctalNumber", "017700000001", address_kind::refused, 0},
    {"NotOctalDigits", "08.1.2.3", address_kind::refused, 0},
    // Read up to a blank by inet_addr and some resolvers.
    {"NameAfterABlank", "127.0.0.1 snake", address_kind::refused, 0},
    {"TrailingBlank", "127.0.0.1 ", address_kind::refused, 0},
    {"TrailingTab", "127.1\t", address_kind::refused, 0},
    {"TrailingLineEnd", "2130706433\n", address_kind::refused, 0},
    // Names: no address in any reading.
    {"HostName", "game.example", address_kind::name, 0},
    {"Empty", "", address_kind::name, 0},
    {"NameOfDigitsAndLetters", "127.0.0.1x", address_kind::name, 0},
    {"ZeroPaddedLabelOfAName", "007.example", address_kind::name, 0},
    {"LeadingBlank", " 127.0.0.1", address_kind::name, 0},
    {"FiveParts", "1.2.3.4.5", address_kind::name, 0},
    {"TrailingDot", "1.2.3.4.", address_kind::name, 0},
    {"EmptyPart", "1..2", address_kind::name, 0},
    {"HexadecimalPrefixAlone", "0x", address_kind::name, 0},
    {"HexadecimalPrefixThenDot", "0x.1", address_kind::name, 0},
    {"PartAboveAByte", "127.0.0.256", address_kind::name, 0},
    {"FirstPartAboveAByte", "256.1", address_kind::name, 0},
    {"LastOfThreeAbove16Bits", "1.2.65536", address_kind::name, 0},
    {"LastOfTwoAbove24Bits", "1.16777216", address_kind::name, 0},
    {"NumberAbove32Bits", "4294967296", address_kind::name, 0},
    {"HexadecimalAbove32Bits", "0x100000000", address_kind::name, 0},
    {"ManyDigits", "99999999999999999999999999", address_kind::name, 0},
};

class AddressText : public testing::TestWithParam<address_text_case> {};

TEST_P(AddressText, IsAnAddressOnlyWhenAllOfItIsOne) {
    const address_text_case &c = GetParam();
    const control_link::address_reading reading = control_link::read_address_text(c.text);
    EXPECT_EQ(reading.kind, c.kind);
    if (c.kind == address_kind::address) {
        EXPECT_EQ(reading.value, c.value);
        // The system's inet_addr reads the same address.
        EXPECT_EQ(inet_addr(c.text), htonl(c.value));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, AddressText, testing::ValuesIn(ADDRESS_TEXT_CASES),
                         case_table::case_name());

} // namespace

/*
 * Checks the decoding of terminal input bytes into keys by feeding decode_key fixed byte strings.
 * Its last argument tells whether the input is over: with false it may answer need_more, with true
 * it has to settle on a key. One table drives two parameterized tests, one that decodes each input
 * to its end through decode_all and one that tries its growing prefixes. The tests after it cover
 * inputs cut short, no input at all and a sequence that reaches the length limit.
 */
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::decode_key;
using platform::decode_status;
using platform::virtual_key;

constexpr virtual_key ESCAPE = platform::KEY_ESCAPE;
constexpr virtual_key UP = platform::KEY_UP;
constexpr virtual_key DOWN = platform::KEY_DOWN;
constexpr virtual_key LEFT = platform::KEY_LEFT;
constexpr virtual_key RIGHT = platform::KEY_RIGHT;
constexpr virtual_key S = platform::KEY_S;
constexpr virtual_key SPACE = platform::KEY_SPACE;
constexpr virtual_key OTHER = platform::KEY_OTHER;

// The pointer is into TEXT itself, so it is good only while that string lives unchanged.
const unsigned char *bytes_of(const std::string &text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

// Decodes a whole input as a stream that then ends.
std::vector<virtual_key> decode_all(const std::string &input) {
    std::vector<virtual_key> keys;
    std::size_t at = 0;
    while (at < input.size()) {
        platform::decoded_key decoded = decode_key(bytes_of(input) + at, input.size() - at, false);
        // Only an unfinished tail gets the second call. In "\x1b[Aq\x1b[B \x1b" the first four
        // keys are decided with false, and the last ESC becomes a key only once the input is said
        // to be over.
        if (decoded.status == decode_status::need_more) {
            decoded = decode_key(bytes_of(input) + at, input.size() - at, true);
        }
        EXPECT_EQ(decoded.status, decode_status::key);
        EXPECT_GT(decoded.consumed, 0u);
        keys.push_back(decoded.key);
        at += decoded.consumed;
    }
    return keys;
}

struct key_case {
    const char *what;
    std::string bytes;
    std::vector<virtual_key> keys;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case's
// description.
std::ostream &operator<<(std::ostream &out, const key_case &tested) {
    return out << tested.what;
}

class KeyDecoder : public testing::TestWithParam<key_case> {};

TEST_P(KeyDecoder, GivesTheKeys) {
    EXPECT_EQ(decode_all(GetParam().bytes), GetParam().keys);
}

// Bytes arriving one by one: a prefix is either "need more" or the very key
// the whole input starts with, never an early guess such as ESC.
TEST_P(KeyDecoder, NeverDecidesBeforeTheSequenceIsComplete) {
    const std::string &input = GetParam().bytes;
    // This is the first key alone, not the whole input. For "\x1b[Aq\x1b[B \x1b" it is UP with 3
    // bytes consumed, and longer prefixes must go on giving exactly that.
    const platform::decoded_key whole = decode_key(bytes_of(input), input.size(), false);
    for (std::size_t length = 1; length < input.size(); ++length) {
        const platform::decoded_key prefix = decode_key(bytes_of(input), length, false);
        if (prefix.status == decode_status::key) {
            EXPECT_EQ(prefix.key, whole.key) << "after " << length << " bytes";
            EXPECT_EQ(prefix.consumed, whole.consumed) << "after " << length << " bytes";
        }
    }
}

// Many rows hold bytes that would be keys by themselves and must not leak out of a sequence: the
// space and s in a mouse report are its data, and the S that ends F4 is not the letter. Letters
// give their uppercase code, so q is 0x51. The nine UTF-8 bytes are characters of 2, 3 and 4
// bytes, hence three keys. After the broken lead byte \xc3 the s must survive. The ctrl space row
// passes its length because a NUL would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    TerminalSequences, KeyDecoder,
    testing::Values(
        key_case{"lone ESC", "\x1b", {ESCAPE}},
        key_case{"ESC ESC", std::string("\x1b\x1b"), {ESCAPE}}, key_case{"up", "\x1b[A", {UP}},
        key_case{"down", "\x1b[B", {DOWN}}, key_case{"right", "\x1b[C", {RIGHT}},
        key_case{"left", "\x1b[D", {LEFT}}, key_case{"ctrl left", "\x1b[1;5D", {LEFT}},
        key_case{"ctrl up, private parameter", "\x1b[>1;5A", {UP}},
        key_case{"shift right, modifyOtherKeys form", "\x1b[1;2C", {RIGHT}},
        key_case{"rxvt shift cursor", "\x1b[a\x1b[b\x1b[c\x1b[d", {UP, DOWN, RIGHT, LEFT}},
        key_case{"F5", "\x1b[15~", {OTHER}}, key_case{"home", "\x1b[H", {OTHER}},
        key_case{"shift tab", "\x1b[Z", {OTHER}},
        key_case{"SGR mouse report", "\x1b[<0;10;5M", {OTHER}},
        key_case{"focus in", "\x1b[I", {OTHER}}, key_case{"rxvt shift insert", "\x1b[2$", {OTHER}},
        key_case{"rxvt shift F11", "\x1b[23$", {OTHER}},
        key_case{"rxvt ctrl insert", "\x1b[2^", {OTHER}},
        key_case{"linux console F1", "\x1b[[A", {OTHER}},
        key_case{"old mouse report with space and s", "\x1b[M s!", {OTHER}},
        key_case{"old mouse report then up", "\x1b[M#ss\x1b[A", {OTHER, UP}},
        key_case{"application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", {UP, DOWN, RIGHT, LEFT}},
        key_case{"rxvt ctrl cursor", "\x1bOa\x1bOd", {UP, LEFT}},
        key_case{"F4 is not S", "\x1bOS", {OTHER}},
        key_case{"shift F4 is not S", "\x1bO2S", {OTHER}}, key_case{"alt s", "\x1bs", {S}},
        key_case{"alt shift s", "\x1bS", {S}}, key_case{"alt space", "\x1b ", {SPACE}},
        key_case{"option up on macOS", "\x1b\x1b[A", {UP}},
        key_case{"alt F4", "\x1b\x1bOS", {OTHER}}, key_case{"s, S and ctrl s", "sS\x13", {S, S, S}},
        key_case{"space and ctrl space", std::string(" \0", 2), {SPACE, SPACE}},
        key_case{"letters and digits keep their codes",
                 "aQz09",
                 {platform::KEY_A, 0x51, 0x5A, platform::KEY_0, 0x39}},
        key_case{"enter, tab, backspace",
                 "\r\n\t\x7f\x08",
                 {platform::KEY_RETURN, platform::KEY_RETURN, platform::KEY_TAB, platform::KEY_BACK,
                  platform::KEY_BACK}},
        key_case{"punctuation with the byte values of cursor keys",
                 "%&'(",
                 {OTHER, OTHER, OTHER, OTHER}},
        key_case{"UTF-8 characters, one key each",
                 "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xae",
                 {OTHER, OTHER, OTHER}},
        key_case{"broken UTF-8 then s", "\xc3s\x80\xff", {OTHER, S, OTHER, OTHER}},
        key_case{"a sequence broken by ESC", "\x1b[1\x1b[B", {OTHER, DOWN}},
        key_case{"keys in a row", "\x1b[Aq\x1b[B \x1b", {UP, 0x51, DOWN, SPACE, ESCAPE}}));

struct cut_case {
    const char *what;
    std::string bytes;
    virtual_key key;
};

// What a wait that ran out makes of what has arrived.
TEST(KeyDecoderWait, DecidesOnlyWhenNothingMoreWillCome) {
    const cut_case cases[] = {
        {"lone ESC", "\x1b", ESCAPE},
        {"ESC ESC", "\x1b\x1b", ESCAPE},
        {"ESC [", "\x1b[", OTHER},
        {"ESC O", "\x1bO", OTHER},
        {"ESC [1;", "\x1b[1;", OTHER},
        {"ESC ESC [", "\x1b\x1b[", OTHER},
        {"half a mouse report", "\x1b[M ", OTHER},
        {"half a UTF-8 character", "\xe2\x82", OTHER},
    };
    for (const cut_case &cut : cases) {
        const unsigned char *bytes = bytes_of(cut.bytes);
        EXPECT_EQ(decode_key(bytes, cut.bytes.size(), false).status, decode_status::need_more)
            << cut.what;
        const platform::decoded_key decided = decode_key(bytes, cut.bytes.size(), true);
        EXPECT_EQ(decided.status, decode_status::key) << cut.what;
        EXPECT_EQ(decided.key, cut.key) << cut.what;
        // The cut input is used up as one key: "\x1b[1;" gives OTHER with 4 bytes consumed, not
        // ESC followed by three typed characters.
        EXPECT_EQ(decided.consumed, cut.bytes.size()) << cut.what;
    }
}

TEST(KeyDecoderWait, NothingYetNeedsMore) {
    // With a size of zero there is no byte to read, so a null pointer must do.
    EXPECT_EQ(decode_key(nullptr, 0, false).status, decode_status::need_more);
}

TEST(KeyDecoderLimits, AnOverlongSequenceIsDroppedAsOneKey) {
    // The string is two bytes longer than what is passed on: the decoder sees ESC, [ and
    // LONGEST_SEQUENCE - 2 digits, with no final byte. It must decide at that length even though
    // more may come, which bounds how much a caller has to hold for one sequence.
    const std::string overlong = "\x1b[" + std::string(platform::LONGEST_SEQUENCE, '1');
    const platform::decoded_key decoded =
        decode_key(bytes_of(overlong), platform::LONGEST_SEQUENCE, false);
    EXPECT_EQ(decoded.status, decode_status::key);
    EXPECT_EQ(decoded.key, OTHER);
    EXPECT_EQ(decoded.consumed, platform::LONGEST_SEQUENCE);
}

} // namespace

#include "decoder/key_decoder.hpp"

#include "shared/case_table.hpp"
#include "shared/decoded_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using decoder::decode_next;
using decoder::decode_status;
using decoder::decoder_state;
using decoder::input_end;
using decoder::input_kind;

// The inputs the tables name: decoded::S, decoded::ESCAPE, ...
using namespace decoded;

const unsigned char *bytes_of(const std::string &text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

bool inside(const decoder_state &state) {
    return state.inside != decoder::sequence_kind::none;
}

// Takes what the bytes decode to while more may come; gives back the bytes
// left, which need more: the loop stops only there.
std::string take_open(decoder_state *state, std::string pending, std::vector<input> *inputs) {
    pending.erase(0,
                  decode_into(state, bytes_of(pending), pending.size(), input_end::open, inputs));
    decoder_state again = *state;
    EXPECT_EQ(decode_next(&again, bytes_of(pending), pending.size(), input_end::open).status,
              decode_status::need_more)
        << "stopped with " << pending.size() << " bytes left";
    return pending;
}

// Decides the bytes left as END says: every one is taken, and nothing is
// followed but a paste that the answer leaves open.
void decide_rest(decoder_state *state, const std::string &pending, input_end end,
                 std::vector<input> *inputs) {
    EXPECT_EQ(decode_into(state, bytes_of(pending), pending.size(), end, inputs), pending.size())
        << "bytes left undecided";
    if (inside(*state)) {
        EXPECT_EQ(end, input_end::answered);
        EXPECT_EQ(state->inside, decoder::sequence_kind::paste);
    }
}

// Decodes an input that is there whole, then ends as LAST says.
std::vector<input> decode_whole(const std::string &bytes, input_end last = input_end::closed) {
    decoder_state state{};
    std::vector<input> inputs;
    decide_rest(&state, take_open(&state, bytes, &inputs), last, &inputs);
    return inputs;
}

// Decodes an input that arrives PIECE bytes at a time and then ends as LAST
// says, as the key reader does with a slow link or a busy one: every prefix
// that arrives is asked about.
std::vector<input> decode_in_pieces(const std::string &bytes, std::size_t piece,
                                    input_end last = input_end::closed) {
    decoder_state state{};
    std::vector<input> inputs;
    std::string pending;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pending = take_open(&state, pending + bytes.substr(at, piece), &inputs);
        EXPECT_LT(pending.size(), decoder::LONGEST_SEQUENCE) << "the reader's buffer is full";
    }
    decide_rest(&state, pending, last, &inputs);
    return inputs;
}

struct key_case {
    const char *name;
    std::string bytes;
    std::vector<input> inputs;
};

using case_table::PrintTo;

class KeyDecoder : public testing::TestWithParam<key_case> {};

TEST_P(KeyDecoder, GivesTheKeys) {
    EXPECT_EQ(decode_whole(GetParam().bytes), GetParam().inputs);
}

TEST_P(KeyDecoder, GivesTheSameKeysByteByByte) {
    EXPECT_EQ(decode_in_pieces(GetParam().bytes, 1), GetParam().inputs);
}

TEST_P(KeyDecoder, GivesTheSameKeysInReadsOfAnySize) {
    for (std::size_t piece = 2; piece <= decoder::LONGEST_SEQUENCE; ++piece) {
        EXPECT_EQ(decode_in_pieces(GetParam().bytes, piece), GetParam().inputs)
            << "in reads of " << piece;
    }
}

// The terminal's answer after whole keys, however they arrived, decides nothing.
TEST_P(KeyDecoder, GivesTheSameKeysBeforeAnAnswer) {
    EXPECT_EQ(decode_whole(GetParam().bytes, input_end::answered), GetParam().inputs);
    EXPECT_EQ(decode_in_pieces(GetParam().bytes, 1, input_end::answered), GetParam().inputs);
}

// A prefix is "need more", bytes skipped inside a string, or the very key the
// whole input starts with: never an early guess such as ESC.
TEST_P(KeyDecoder, NeverDecidesBeforeTheSequenceIsComplete) {
    const std::string &bytes = GetParam().bytes;
    decoder_state whole_state{};
    const decoder::decode_step whole =
        decode_next(&whole_state, bytes_of(bytes), bytes.size(), input_end::open);
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        decoder_state state{};
        const decoder::decode_step prefix =
            decode_next(&state, bytes_of(bytes), length, input_end::open);
        if (prefix.status == decode_status::decoded) {
            EXPECT_EQ(decoded::as_input(prefix.input), decoded::as_input(whole.input))
                << "after " << length << " bytes";
            EXPECT_EQ(prefix.consumed, whole.consumed) << "after " << length << " bytes";
        }
    }
}

const std::string LONG_TEXT = [] {
    std::string text;
    for (int line = 0; line < 40; ++line) {
        text += "s s \x1b[A\x1b[27u\x1b[99;5u\r\n";
    }
    return text;
}();

// What xterm answers to the device-attributes question: longer than any key.
const std::string XTERM_ATTRIBUTES = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// The 8-bit forms of the introducers and of ST.
const std::string CSI_8 = "\x9b";
const std::string SS3_8 = "\x8f";
const std::string DCS_8 = "\x90";
const std::string OSC_8 = "\x9d";
const std::string PM_8 = "\x9e";
const std::string APC_8 = "\x9f";
const std::string SOS_8 = "\x98";
const std::string ST_8 = "\x9c";

const key_case KEY_CASES[] = {
    // ESC alone; ESC before a key is Alt
    {"LoneEsc", "\x1b", {ESCAPE}},
    {"EscEscAloneIsEsc", "\x1b\x1b", {ESCAPE}},
    {"AltShiftS", "\x1bS", {S}},
    {"AltSpace", "\x1b ", {SPACE}},
    {"AltF4", "\x1b\x1bOS", {OTHER}},
    {"AltEscInTheProtocol", "\x1b\x1b[27u", {ESCAPE}},

    // CSI A-D with any parameters, and their events
    {"CursorKeys", "\x1b[A\x1b[B\x1b[C\x1b[D", {UP, DOWN, RIGHT, LEFT}},
    {"CtrlLeft", "\x1b[1;5D", {LEFT}},
    {"ShiftRight", "\x1b[1;2C", {RIGHT}},
    {"CursorKeyPressAndRepeat", "\x1b[1;1:1A\x1b[1;5:2D", {UP, LEFT}},
    {"CursorKeyRelease", "\x1b[1;2:3A", {NOTHING}},
    {"CursorFinalWithAMarkerIsNoKey", "\x1b[>1;5A\x1b[?1A", {OTHER, OTHER}},
    {"CursorFinalWithAnIntermediateIsNoKey", "\x1b[1 A", {OTHER}},

    // rxvt's lower-case finals, and the replies that end the same way
    {"RxvtShiftCursor", "\x1b[a\x1b[b\x1b[c\x1b[d", {UP, DOWN, RIGHT, LEFT}},
    {"LowerCaseFinalsWithParameters",
     "\x1b[1a\x1b[2;5b\x1b[0c\x1b[;d",
     {OTHER, OTHER, ATTRIBUTES_REPLY, OTHER}},
    {"DeviceAttributesReplyOfKitty", "\x1b[?62;c", {ATTRIBUTES_REPLY}},
    {"DeviceAttributesReplyLongerThanAnyKey", XTERM_ATTRIBUTES + "s", {ATTRIBUTES_REPLY, S}},
    // Every form of the answer is that reply, never a key.
    {"SecondaryDeviceAttributesReply",
     "\x1b[>41;379;0c\x1b[>0;276;0c",
     {ATTRIBUTES_REPLY, ATTRIBUTES_REPLY}},
    {"DeviceAttributesReply8Bit", "\x9b?6c\x9b?64;1;2c", {ATTRIBUTES_REPLY, ATTRIBUTES_REPLY}},
    {"DeviceAttributesReplyLongerThanTheReadersBuffer",
     "\x1b[?" + std::string(120, '1') + "c s",
     {ATTRIBUTES_REPLY, SPACE, S}},
    {"EscBeforeAnyFormOfTheAnswer",
     "\x1b\x1b[>0;276;0c\x1b\x9b?6c\x1b\x1b[6c",
     {ESCAPE, ATTRIBUTES_REPLY, ESCAPE, ATTRIBUTES_REPLY, ESCAPE, ATTRIBUTES_REPLY}},
    {"NoAnswerWithAnIntermediateOrAStrayMarker", "\x1b[?1 c\x1b[1?c", {OTHER, OTHER}},
    {"ACsiByteInsideAUtf8CharacterStartsNoAnswer",
     "\xc2\x9b?6c",
     {OTHER, OTHER, key(0x36), key(0x43)}},

    // the keyboard protocol: CSI code[:alternates] [; modifiers[:event] [; text]] u
    {"ProtocolS", "\x1b[115u\x1b[83u", {S, S}},
    {"ProtocolShiftSWithAlternatesAndText", "\x1b[115:83;2;83u\x1b[115::115;1u", {S, S}},
    {"ProtocolKeypadCursorKeys",
     "\x1b[57417u\x1b[57418u\x1b[57419u\x1b[57420u",
     {LEFT, RIGHT, UP, DOWN}},
    // Every other code is the key its character's byte would be.
    {"ProtocolOtherCodes",
     "\x1b[97u\x1b[13u\x1b[9u\x1b[127u\x1b[57399u\x1b[0u\x1b[u\x1b[19u",
     {key(decoder::KEY_A), key(decoder::KEY_RETURN), key(decoder::KEY_TAB), key(decoder::KEY_BACK),
      OTHER, OTHER, OTHER, OTHER}},
    // Shift, Ctrl, right Ctrl released, Caps Lock: what they send alone
    // A modifier alone is its own Windows key, which the wait reads past.
    {"ProtocolModifiersAlone",
     "\x1b[57441;2u\x1b[57442;5u\x1b[57448;1:3u\x1b[57358;65u\x1b[57454u",
     {key(decoder::KEY_SHIFT), key(decoder::KEY_CONTROL), NOTHING, key(decoder::KEY_CAPITAL),
      key(decoder::KEY_MENU)}},
    {"ProtocolWithTooManyParameters", "\x1b[115;1;115;1u", {OTHER}},
    {"FormatOtherKeysCtrlS", "\x1b[115;5u", {S}},
    // The second is 2^64 + 115: a number that wrapped around would be S.
    {"CodesPastAnyKeyAreNoKey",
     "\x1b[999999999999999999999999u\x1b[18446744073709551731u",
     {OTHER, OTHER}},

    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
    {"ModifyOtherKeysShiftS", "\x1b[27;2;83~", {S}},
    {"ModifyOtherKeysCtrlSpaceAndCtrlEsc", "\x1b[27;5;32~\x1b[27;5;27~", {SPACE, ESCAPE}},
    {"ModifyOtherKeysOtherCode", "\x1b[27;5;97~\x1b[27;5;35~", {key(decoder::KEY_A), OTHER}},
    {"TwentySevenWithoutItsFields", "\x1b[27~\x1b[27;5~", {OTHER, OTHER}},

    // modifiers never change the key; lock bits are ignored
    {"ModifiersKeepTheKey", "\x1b[115;8u\x1b[32;3u\x1b[1;16A\x1b[57419;255u", {S, SPACE, UP, UP}},
    {"CapsAndNumLockKeepTheKey", "\x1b[115;65u\x1b[27;129u\x1b[99;197u", {S, ESCAPE, INTERRUPT}},

    // events: 1 press and 2 repeat are key-downs, 3 release is nothing
    {"ProtocolPressAndRepeat", "\x1b[115;1:1u\x1b[32;1:2u\x1b[27;1:2u", {S, SPACE, ESCAPE}},
    {"ProtocolReleases",
     "\x1b[115;1:3u\x1b[32;1:3u\x1b[27;1:3u\x1b[57419;1:3u\x1b[1;1:3B\x1b[27;5:3;115~",
     {NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING}},
    {"UnknownEventIsNoKey", "\x1b[115;1:4u", {OTHER}},

    // encoded Ctrl+C, Ctrl+\ and Ctrl+Z
    {"EncodedSignalKeys", "\x1b[99;5u\x1b[92;5u\x1b[122;5u", {INTERRUPT, QUIT_SIGNAL, SUSPEND}},
    {"EncodedSignalKeysModifyOtherKeys",
     "\x1b[27;5;99~\x1b[27;5;92~\x1b[27;5;122~",
     {INTERRUPT, QUIT_SIGNAL, SUSPEND}},
    {"SignalKeysWithMoreModifiersAndRepeat",
     "\x1b[99;6u\x1b[99;7u\x1b[122;5:2u",
     {INTERRUPT, INTERRUPT, SUSPEND}},
    {"SignalKeysWithCapsLockInModifyOtherKeys",
     "\x1b[27;5;67~\x1b[27;5;90~\x1b[27;6;67~",
     {INTERRUPT, SUSPEND, INTERRUPT}},
    // 4 is 1 + Shift + Alt: the Ctrl bit of the mask, not of the number sent.
    {"SignalCodesWithoutCtrl",
     "\x1b[99u\x1b[92;3u\x1b[122;2u\x1b[67;2u\x1b[99;4u",
     {key(0x43), OTHER, key(0x5A), key(0x43), key(0x43)}},
    {"SignalKeyReleases", "\x1b[99;5:3u\x1b[92;5:3u\x1b[27;5:3;122~", {NOTHING, NOTHING, NOTHING}},

    // bracketed paste: one key, however long, whatever it holds
    {"BracketedPaste", "\x1b[200~s \x1b[A\x1b\x1b[27u\x1b[201~s", {OTHER, S}},
    {"LongPaste", "\x1b[200~" + LONG_TEXT + "\x1b[201~ ", {OTHER, SPACE}},
    {"PasteEndNearlyThere", "\x1b[200~\x1b[20s\x1b[201 \x1b[201~s", {OTHER, S}},
    {"PasteEndAlone", "\x1b[201~", {OTHER}},
    {"PasteStartWithParameters", "\x1b[200;1~s", {OTHER, S}},

    // other control sequences, one non-command key each
    {"ShiftTab", "\x1b[Z", {OTHER}},
    {"FocusInAndOut", "\x1b[I\x1b[O", {OTHER, OTHER}},
    {"CursorReport", "\x1b[12;40R", {OTHER}},
    {"KeyboardModeReplies", "\x1b[?1u\x1b[?0u", {OTHER_REPLY, OTHER_REPLY}},
    {"ModeReports", "\x1b[?2004;2$y\x1b[12;2$y", {PASTE_RESET, OTHER}},
    {"PasteModeReports",
     "\x1b[?2004;1$y\x1b[?2004;3$y\x1b[?2004;2$y\x1b[?2004;4$y\x1b[?2004;0$y\x1b[?2004;5$y"
     "\x1b[?1;2$y\x1b[?2004$y\x1b[?2004;1;1$y",
     {PASTE_SET, PASTE_SET, PASTE_RESET, PASTE_RESET, PASTE_UNKNOWN, OTHER_REPLY, OTHER_REPLY,
      OTHER_REPLY, OTHER_REPLY}},
    {"ModeReportFormsThatAreNoReply",
     "\x1b[2004;1$y\x1b[?2004;1 y\x1b[?2004;1$$y\x1b[?2004;1y",
     {OTHER, OTHER, OTHER, OTHER}},
    {"MarkerBytesInsideParameters", "\x1b[1?5A\x1b[1 5A", {OTHER, OTHER}},
    {"RxvtShiftF11", "\x1b[23$", {OTHER}},
    {"RxvtCtrlInsert", "\x1b[2^", {OTHER}},
    {"OldMouseReportWithSpaceAndS", "\x1b[M s!", {OTHER}},
    {"OldMouseReportThenUp", "\x1b[M#ss\x1b[A", {OTHER, UP}},
    // An ESC is none of their raw bytes: what it starts is whole.
    {"RawFormsCutByAReply",
     "\x1b[M \x1b[?62;c\x1b[[\x1b[?62;c",
     {OTHER, ATTRIBUTES_REPLY, OTHER, ATTRIBUTES_REPLY}},
    {"SequenceBrokenByEsc", "\x1b[1\x1b[B", {OTHER, DOWN}},
    {"OverlongSequenceIsOneKey", "\x1b[" + std::string(40, '1') + "A s", {OTHER, SPACE, S}},
    {"OverlongSequenceKeepsItsBlanks", "\x1b[" + std::string(30, '1') + "    ~s", {OTHER, S}},

    // strings: skipped whole
    {"ColourReplyEndedByBel", "\x1b]11;rgb:ffff/ffff/ffff\x07s", {OTHER, S}},
    {"ColourReplyEndedBySt", "\x1b]11;rgb:0000/0000/0000\x1b\\s", {OTHER, S}},
    {"VersionReplyOfTmux", "\x1bP>|tmux 3.3a\x1b\\ ", {OTHER, SPACE}},
    {"ApplicationProgramCommand", "\x1b_Gi=1;OK\x1b\\s", {OTHER, S}},
    {"PrivacyMessage", "\x1b^ s \x1b\\s", {OTHER, S}},
    {"StartOfString", "\x1bX s \x1b\\s", {OTHER, S}},
    {"BelEndsOnlyOsc", "\x1bP s\x07 s\x1b\\s", {OTHER, S}},
    {"LongString", "\x1b]52;c;" + std::string(300, 's') + "\x07 ", {OTHER, SPACE}},
    {"LongStringCutByAKey", "\x1bP" + std::string(40, 's') + "\x1b[A", {OTHER, UP}},
    // An ESC that is not its terminator cuts a string: it was typed, Alt with
    // its introducer's key, then the keys that followed.
    {"EscCutsAString", "\x1bPs \x1b[A", {key(0x50), S, SPACE, UP}},
    {"EscCutsEachKindOfString",
     "\x1bX \x1b[A\x1b] s\x1b[B\x1b^\x1b_s\x1b",
     {key(0x58), SPACE, UP, OTHER, SPACE, S, DOWN, OTHER, OTHER, S, ESCAPE}},
    {"EscCutsAnEightBitString",
     DCS_8 + "s\x1b[A" + OSC_8 + "0;s\x1bOB",
     {OTHER, S, UP, OTHER, key(0x30), OTHER, S, DOWN}},
    {"AltBeforeAString", "\x1b\x1b]0;s s\x07s", {OTHER, S}},
    {"RepliesOfKitty",
     "\x1b[?0u\x1b[?62;c\x1bP>|kitty(0.26.5)\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2004;2$y",
     {OTHER_REPLY, ATTRIBUTES_REPLY, OTHER, OTHER, PASTE_RESET}},
    {"RepliesOfXterm",
     XTERM_ATTRIBUTES + "\x1bP>|XTerm(379)\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?2004;2$y",
     {ATTRIBUTES_REPLY, OTHER, OTHER, PASTE_RESET}},

    // as real terminals sent them for real key presses
    {"KittyDisambiguatedKeys",
     "\x1b[27u\x1b[99;5us \x1b[A\x1b[57419u\x1b[92;5u\x1b[122;5u\x1b[99;69u",
     {ESCAPE, INTERRUPT, S, SPACE, UP, UP, QUIT_SIGNAL, SUSPEND, INTERRUPT}},
    {"KittyKeysWithReleases",
     "\x1b[27u\x1b[27;1:3u\x1b[99;5u\x1b[99;1:3us\x1b[115;1:3u \x1b[32;1:3u\x1b[A\x1b[1;1:3A"
     "\x1b[57419u\x1b[57419;1:3u\x1b[99;69u\x1b[99;65:3u",
     {ESCAPE, NOTHING, INTERRUPT, NOTHING, S, NOTHING, SPACE, NOTHING, UP, NOTHING, UP, NOTHING,
      INTERRUPT, NOTHING}},
    {"XtermModifyOtherKeys",
     "\x1b[27;5;115~\x1b[27;6;67~\x1b[27;6;83~\x1b[27;5;67~\x1b[27;6;90~\x1b[27;6;124~"
     "\x1b[27;5;92~\x1b[27;5;32~\x1b[27;5;90~\x1b[27;5;83~",
     {S, INTERRUPT, S, INTERRUPT, SUSPEND, OTHER, QUIT_SIGNAL, SPACE, SUSPEND, S}},

    // SS3
    {"ApplicationCursorKeys", "\x1bOA\x1bOB\x1bOC\x1bOD", {UP, DOWN, RIGHT, LEFT}},
    {"RxvtCtrlCursor", "\x1bOa\x1bOd", {UP, LEFT}},
    {"Ss3WithModifiers", "\x1bO1;2A\x1bO1;5D\x1bO;2B", {UP, LEFT, DOWN}},
    {"Ss3OtherFinals", "\x1bO1;2P\x1bOM\x1bO5u\x1bO1_", {OTHER, OTHER, OTHER, OTHER}},
    // The protocols' forms are CSI's only: under SS3 even S's codes are no key.
    {"Ss3ProtocolFormsAreNoKey", "\x1bO115u\x1bO27;5;115~", {OTHER, OTHER}},
    {"Ss3WithAMarkerByteIsNoKey", "\x1bO?A", {OTHER}},
    {"Ss3EndsAtAByteThatCannotBePartOfIt", "\x1bO s", {OTHER, SPACE, S}},

    // 8-bit introducers, where the byte is not part of a UTF-8 character
    {"EightBitShiftF4IsNotS", CSI_8 + "1;2S" + SS3_8 + "1;2S" + SS3_8 + "S", {OTHER, OTHER, OTHER}},
    {"EightBitCursorKeys",
     CSI_8 + "A" + SS3_8 + "B" + CSI_8 + "1;5C" + SS3_8 + "D",
     {UP, DOWN, RIGHT, LEFT}},
    {"EightBitProtocolKeys",
     CSI_8 + "115u" + CSI_8 + "99;5u" + CSI_8 + "27;5;27~",
     {S, INTERRUPT, ESCAPE}},
    {"EightBitReplies", CSI_8 + "?1;2c" + CSI_8 + "?2004;1$y", {ATTRIBUTES_REPLY, PASTE_SET}},
    {"EightBitStrings",
     DCS_8 + ">|xterm" + ST_8 + OSC_8 + "11;rgb:0/0/0\x07" + PM_8 + " s" + ST_8 + APC_8 + " s" +
         ST_8 + SOS_8 + " s" + ST_8 + "s",
     {OTHER, OTHER, OTHER, OTHER, OTHER, S}},
    {"EightBitStEndsAString", "\x1bPs" + ST_8 + "s\x1b]0;s" + ST_8 + "s", {OTHER, S, OTHER, S}},
    {"EightBitPaste", CSI_8 + "200~s \x1b[A" + CSI_8 + "201~s", {OTHER, S}},
    {"EightBitStAlone", ST_8 + "s", {OTHER, S}},
    {"AltWithAnEightBitCursorKey", "\x1b" + CSI_8 + "A", {UP}},
    {"C1BytesInsideUtf8CharactersAreTheirs",
     "\xc2" + CSI_8 + "1;2S\xe2\x80" + ST_8 + "s",
     {OTHER, key(0x31), OTHER, key(0x32), S, OTHER, S}},
    {"Utf8InsideAStringKeepsItsSt",
     "\x1b]0;\xc5" + ST_8 + " s\x07s\x1bP\xe2\x80" + ST_8 + "\x1b\\s",
     {OTHER, S, OTHER, S}},
    {"Utf8InsideAPasteKeepsItsEnd", "\x1b[200~\xc2" + CSI_8 + "201~s\x1b[201~s", {OTHER, S}},

    // Windows Terminal's win32-input-mode: CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _
    {"Win32KeysByTheirVirtualKey",
     "\x1b[83;31;115;1;0;1_\x1b[83;31;83;1;16;1_\x1b[27;1;27;1;0;1_\x1b[32;57;32;1;0;1_",
     {S, S, ESCAPE, SPACE}},
    {"Win32CursorKeys",
     "\x1b[37;75;0;1;256;1_\x1b[38;72;0;1;0;1_\x1b[39;77;0;1;8;1_\x1b[40;80;0;1;0;2_",
     {LEFT, UP, RIGHT, DOWN}},
    {"Win32OtherKeysKeepTheirCodes",
     "\x1b[112;59;0;1;0;1_\x1b[65;30;97;1;0;1_\x1b[13;28;13;1;0;1_\x1b[300;0;0;1;0;1_",
     {key(0x70), key(decoder::KEY_A), key(decoder::KEY_RETURN), OTHER}},
    {"Win32KeyUpsAreNothing",
     "\x1b[83;31;115;0;0;1_\x1b[27;1;27;0;0;1_\x1b[83;31;115_\x1b[67;46;3;0;8;1_",
     {NOTHING, NOTHING, NOTHING, NOTHING}},
    {"Win32ModifiersAloneAreTheirOwnKeys",
     "\x1b[16;42;0;1;16;1_\x1b[17;29;0;1;8;1_\x1b[18;56;0;1;2;1_\x1b[91;91;0;1;0;1_"
     "\x1b[92;92;0;1;0;1_\x1b[20;58;0;1;128;1_\x1b[144;69;0;1;32;1_\x1b[145;70;0;1;64;1_"
     "\x1b[160;42;0;1;16;1_\x1b[165;56;0;1;1;1_",
     {key(0x10), key(0x11), key(0x12), key(0x5B), key(0x5C), key(0x14), key(0x90), key(0x91),
      key(0xA0), key(0xA5)}},
    {"Win32SignalKeysByTheirCharacter",
     "\x1b[67;46;3;1;8;1_\x1b[220;43;28;1;4;1_\x1b[90;44;26;1;8;1_\x1b[0;0;3;1;0;1_",
     {INTERRUPT, QUIT_SIGNAL, SUSPEND, INTERRUPT}},
    {"Win32SignalKeysByTheirKeyWithCtrl",
     "\x1b[67;46;0;1;4;1_\x1b[220;43;0;1;8;1_\x1b[90;44;0;1;12;1_",
     {INTERRUPT, QUIT_SIGNAL, SUSPEND}},
    {"Win32SignalKeysWithoutCtrl",
     "\x1b[67;46;99;1;0;1_\x1b[67;46;67;1;16;1_\x1b[90;44;122;1;3;1_",
     {key(0x43), key(0x43), key(0x5A)}},
    {"Win32CharacterWithoutAKey",
     "\x1b[0;0;115;1;0;1_\x1b[0;0;32;1;0;1_\x1b[0;0;233;1;0;1_\x1b[0;0;0;1;0;1_",
     {S, SPACE, OTHER, OTHER}},
    {"Win32FormsThatAreNoKey",
     "\x1b[83;31;115;1;0;1;1_\x1b[83:1;31;115;1;0;1_\x1b[?83;31;115;1;0;1_"
     "\x1b[83;31;115;2;0;1_\x1bO83;31;115;1;0;1_",
     {OTHER, OTHER, OTHER, OTHER, OTHER}},

    // an ESC just before a reply is the Esc key: no reply is Alt with something
    {"EscBeforeAReply",
     "\x1b\x1b[?62;c\x1b\x1b[?2004;2$y\x1b\x1b\x1b[?1u\x1b" + CSI_8 + "?1;2c",
     {ESCAPE, ATTRIBUTES_REPLY, ESCAPE, PASTE_RESET, ESCAPE, OTHER_REPLY, ESCAPE,
      ATTRIBUTES_REPLY}},
    {"EscBeforeAReplyLongerThanAnyKey", "\x1b" + XTERM_ATTRIBUTES, {ESCAPE, ATTRIBUTES_REPLY}},

    // plain bytes; only ESC and the 8-bit introducers start anything
    {"PrintableIntroducersAreTheirOwnKeys",
     "X \x1b[AP s]\x1b[B^_s",
     {key(0x58), SPACE, UP, key(0x50), SPACE, S, OTHER, DOWN, OTHER, OTHER, S}},
    {"SAndCtrlS", "sS\x13", {S, S, S}},
    {"SpaceAndCtrlSpace", std::string(" \0", 2), {SPACE, SPACE}},
    // The space bar with a modifier: xterm's Alt+Space, AltGr+Space.
    {"NoBreakSpaces", "\xc2\xa0\xe2\x80\xaf\x1b[160u\x1b[8239;3u", {SPACE, SPACE, SPACE, SPACE}},
    // A byte of a character alone is none, whatever the character would be.
    {"ALoneByteOfANoBreakSpaceIsNoSpace", "\xa0\xaf", {OTHER, OTHER}},
    {"LettersAndDigitsKeepTheirCodes",
     "aQz09",
     {key(decoder::KEY_A), key(0x51), key(0x5A), key(decoder::KEY_0), key(0x39)}},
    {"EnterTabBackspace",
     "\r\n\t\x7f\x08",
     {key(decoder::KEY_RETURN), key(decoder::KEY_RETURN), key(decoder::KEY_TAB),
      key(decoder::KEY_BACK), key(decoder::KEY_BACK)}},
    {"PunctuationWithTheByteValuesOfCursorKeys", "%&'(", {OTHER, OTHER, OTHER, OTHER}},
    {"Utf8CharactersOneKeyEach", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xae", {OTHER, OTHER, OTHER}},
    {"BrokenUtf8ThenS", "\xc3s\x80\xff", {OTHER, S, OTHER, OTHER}},
    // A character cut short holds no 8-bit control: the key after it is whole.
    {"LatinByteThenLeft", "\xe9\x1b[D\xe9" + CSI_8 + "1;5D", {OTHER, LEFT, OTHER, LEFT}},
    {"CutCharacterThenAnEightBitKey",
     "\xe2" + CSI_8 + "A\xf0\xa0" + SS3_8 + "B",
     {OTHER, UP, OTHER, DOWN}},
    {"CutCharacterInsideAString", "\x1b]0;\xe9" + ST_8 + "s", {OTHER, S}},
    {"KeysInARow", "\x1b[Aq\x1b[B \x1b", {UP, key(0x51), DOWN, SPACE, ESCAPE}},
};

INSTANTIATE_TEST_SUITE_P(TerminalSequences, KeyDecoder, testing::ValuesIn(KEY_CASES),
                         case_table::case_name());

// The forms the fuzz target strings together, each alone.
std::vector<key_case> cases_of_key_forms() {
    std::vector<key_case> cases;
    for (const key_form &form : KEY_FORMS) {
        cases.push_back({form.name, form.bytes, {form.decoded}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KeyForms, KeyDecoder, testing::ValuesIn(cases_of_key_forms()),
                         case_table::case_name());

// ---- keyboard layouts: the S key of a non-Latin layout, and the base key ----

const key_case LAYOUT_CASES[] = {
    {"RussianS", "\xd1\x8b\xd0\xab", {S, S}},   // ы Ы
    {"UkrainianS", "\xd1\x96\xd0\x86", {S, S}}, // і І
    {"GreekS", "\xcf\x83\xce\xa3", {S, S}},     // σ Σ
    {"HebrewS", "\xd7\x93S", {S, S}},           // ד, and Shift's Latin S
    {"ArabicGeorgianThaiS", "\xd8\xb3\xe1\x83\xa1\xe0\xb8\xab", {S, S, S}}, // س ს ห
    // The C key and the Z key of Russian (the S key of mk, rs and bg), the A
    // key of Russian, and Greek's final sigma: other keys, never S.
    {"OtherKeysOfTheSameScripts", "\xd1\x81\xd1\x8f\xd1\x84\xcf\x82", {OTHER, OTHER, OTHER, OTHER}},
    {"AltWithTheS", "\x1b\xd1\x8b", {S}},
    // ы written in three bytes is no character.
    {"OverlongFormIsNotS", "\xe0\x91\x8b", {OTHER}},
    {"BrokenCharacterThenS", "\xd1s\xd1\xd1\x8b", {OTHER, S, OTHER, S}},
    // A three-byte lead cut after two bytes whose bits would spell σ.
    {"CutCharacterIsNotS", "\xef\x83s", {OTHER, S}},
    // code:shifted:base ; modifiers u: a non-Latin code is its base-layout key.
    {"ProtocolBaseKeyDecides",
     "\x1b[1099::115u\x1b[1067:1067:115;2u\x1b[1089::99;5u\x1b[1092::97u",
     {S, S, INTERRUPT, key(decoder::KEY_A)}},
    {"ProtocolNonLatinCodeWithoutBase", "\x1b[1099u\x1b[1099;5u\x1b[1089;5u", {S, S, OTHER}},
    {"ProtocolBaseKeyReleased", "\x1b[1099::115;1:3u", {NOTHING}},
    // A Latin code is the label's key: Dvorak's O on the S position is no S.
    {"ProtocolLatinCodeKeepsItsMeaning",
     "\x1b[111::115u\x1b[115::59u\x1b[233::115u\x1b[57417::115u",
     {key(decoder::KEY_A + ('O' - 'A')), S, OTHER, LEFT}},
};

INSTANTIATE_TEST_SUITE_P(KeyboardLayouts, KeyDecoder, testing::ValuesIn(LAYOUT_CASES),
                         case_table::case_name());

// What the bytes are worth once the wait runs out with nothing more: bytes
// that stay unfinished while more may come are decided as one input.
struct decided_case {
    const char *name;
    std::string bytes;
    input decided;
};

class KeyDecoderWait : public testing::TestWithParam<decided_case> {};

// A sequence cut short is one non-command key, never ESC; only ESC alone is
// the Esc key; and nothing is decided before the wait runs out.
TEST_P(KeyDecoderWait, DecidesTheUnfinishedOnlyOnceItRunsOut) {
    decoder_state state{};
    std::vector<input> inputs;
    const std::string pending = take_open(&state, GetParam().bytes, &inputs);
    EXPECT_TRUE(inputs.empty()) << "decided while more may come";
    EXPECT_EQ(decode_into(&state, bytes_of(pending), pending.size(), input_end::closed, &inputs),
              pending.size());
    EXPECT_EQ(inputs, std::vector<input>{GetParam().decided});
    EXPECT_FALSE(inside(state));
}

const decided_case DECIDED_CASES[] = {
    {"LoneEsc", "\x1b", ESCAPE},
    {"EscEsc", "\x1b\x1b", ESCAPE},
    {"EscBracket", "\x1b[", OTHER},
    {"EscO", "\x1bO", OTHER},
    {"EscBracketParameter", "\x1b[1;", OTHER},
    {"AltEscBracket", "\x1b\x1b[", OTHER},
    {"HalfAMouseReport", "\x1b[M ", OTHER},
    {"HalfAUtf8Character", "\xe2\x82", OTHER},
    {"LatinByte", "\xe9", OTHER},
    {"LongString", "\x1bP>|tmux" + std::string(40, ' '), OTHER},
    {"LongStringCutInsideItsSt", "\x1b]11;rgb:0000/0000/0000" + std::string(20, '0') + "\x1b",
     OTHER},
    {"EightBitStringIntroducer", DCS_8, OTHER},
    {"Paste", "\x1b[200~s s", OTHER},
    {"PasteCutInsideItsEnd", "\x1b[200~s\x1b[201", OTHER},
    {"LongSequence", "\x1b[" + std::string(40, '1'), OTHER},
};

INSTANTIATE_TEST_SUITE_P(CutShort, KeyDecoderWait, testing::ValuesIn(DECIDED_CASES),
                         case_table::case_name());

class KeyDecoderAnswer : public testing::TestWithParam<key_case> {};

// The terminal's answer comes after everything it sent before, and a
// terminal that never answers sends its keys and strings within the clock's
// wait: what is still unfinished then was cut by nothing, and is decided at
// once, whole or byte by byte as it came.
TEST_P(KeyDecoderAnswer, DecidesWhatIsUnfinished) {
    for (const input_end end : {input_end::answered, input_end::closed}) {
        EXPECT_EQ(decode_whole(GetParam().bytes, end), GetParam().inputs);
        EXPECT_EQ(decode_in_pieces(GetParam().bytes, 1, end), GetParam().inputs);
    }
}

const key_case UNFINISHED_CASES[] = {
    {"EscAlone", "\x1b", {ESCAPE}},
    {"EscEsc", "\x1b\x1b", {ESCAPE}},
    {"KeyThenEsc", "s\x1b", {S, ESCAPE}},
    {"EscBracket", "\x1b[", {OTHER}},
    {"EscBracketParameter", "\x1b[1;", {OTHER}},
    {"EscO", "\x1bO", {OTHER}},
    {"EscOParameter", "\x1bO1;", {OTHER}},
    {"EightBitCsi", CSI_8 + "1", {OTHER}},
    {"HalfAMouseReport", "\x1b[M ", {OTHER}},
    {"StartOfAPaste", "\x1b[200", {OTHER}},
    {"HalfAUtf8Character", "\xe2\x82", {OTHER}},
    {"LatinByte", "\xe9", {OTHER}},
    {"LongSequence", "\x1b[" + std::string(40, '1'), {OTHER}},
    // An open string the answer ends was none: its introducer is a key with
    // Alt, and what followed it is keys.
    {"AltShiftP", "\x1bP", {key(0x50)}},
    {"AltShiftPThenS", "\x1bPs", {key(0x50), S}},
    {"AltShiftXThenS", "\x1bXs", {key(0x58), S}},
    {"AltBracketThenKeys", "\x1b]0;s", {OTHER, key(0x30), OTHER, S}},
    {"AltUnderscoreThenS", "\x1b_s", {OTHER, S}},
    {"AltCaretThenSpace", "\x1b^ ", {OTHER, SPACE}},
    {"AltAltShiftPThenS", "\x1b\x1bPs", {key(0x50), S}},
    {"AltShiftPSpaceThenEsc", "\x1bP \x1b", {key(0x50), SPACE, ESCAPE}},
    {"AltShiftPThenAnUnfinishedSt", "\x1bPs\x1b", {key(0x50), S, ESCAPE}},
    {"EightBitDcs", DCS_8 + "s", {OTHER, S}},
    {"AltShiftPThenACursorKey", "\x1bP\x1b[A", {key(0x50), UP}},
    // Longer than any key: the terminal's own string, one key however it ends.
    {"LongString", "\x1b]52;c;" + std::string(40, 's'), {OTHER}},
    {"LongStringCutInsideItsSt", "\x1bP" + std::string(40, 's') + "\x1b", {OTHER}},
};

INSTANTIATE_TEST_SUITE_P(Unfinished, KeyDecoderAnswer, testing::ValuesIn(UNFINISHED_CASES),
                         case_table::case_name());

struct paste_case {
    const char *name;
    std::string start;
};

class KeyDecoderPaste : public testing::TestWithParam<paste_case> {};

// A paste goes on through the answer: only its own end ends it.
TEST_P(KeyDecoderPaste, StaysOpenThroughTheAnswer) {
    decoder_state state{};
    std::vector<input> inputs;
    decide_rest(&state, take_open(&state, GetParam().start, &inputs), input_end::answered, &inputs);
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(state.inside, decoder::sequence_kind::paste);
    decide_rest(&state, take_open(&state, "s\x1b[201~s", &inputs), input_end::closed, &inputs);
    EXPECT_EQ(inputs, (std::vector<input>{OTHER, S}));
}

const paste_case PASTE_STARTS[] = {
    {"JustStarted", "\x1b[200~"},
    {"EndingInEsc", "\x1b[200~s \x1b"},
    {"EndingInsideASequence", "\x1b[200~s\x1b[20"},
    {"LongEndingInsideACharacter", "\x1b[200~" + std::string(40, 's') + "\xe2"},
};

INSTANTIATE_TEST_SUITE_P(Starts, KeyDecoderPaste, testing::ValuesIn(PASTE_STARTS),
                         case_table::case_name());

struct answer_case {
    const char *name;
    std::string bytes;
    std::size_t answers;
};

class AnswerScan : public testing::TestWithParam<answer_case> {};

// The answer's recogniser, fed a byte at a time as the reader feeds it,
// finds the answer exactly where the decoder decodes one.
TEST_P(AnswerScan, FindsTheAnswersTheDecoderDecodes) {
    decoder::answer_scan scan{};
    std::size_t scanned = 0;
    for (const char byte : GetParam().bytes) {
        scanned += decoder::scan_answer(&scan, static_cast<unsigned char>(byte)) ? 1 : 0;
    }
    const std::vector<input> inputs = decode_whole(GetParam().bytes);
    EXPECT_EQ(scanned, GetParam().answers);
    EXPECT_EQ(static_cast<std::size_t>(std::count(inputs.begin(), inputs.end(), ATTRIBUTES_REPLY)),
              GetParam().answers);
}

const answer_case ANSWER_CASES[] = {
    {"AfterALatinByte", "\xe9" + CSI_8 + "?6c", 1},
    {"AfterALatinByteInSevenBits", "\xe9\x1b[?6c", 1},
    {"AfterACutCharacter", "\xf0\x80" + CSI_8 + "?6c", 1},
    {"AfterTwoIntroducersInACutCharacter", "\xf0" + CSI_8 + CSI_8 + "?6c", 1},
    {"AfterAWholeCharacter", "\xd1\x8b" + CSI_8 + "?6c", 1},
    {"NoneInsideAWholeCharacter", "\xd1" + CSI_8 + "?6c", 0},
    {"NoneInsideACharacterThatGoesOn", "\xe2" + CSI_8 + "\x80?6c", 0},
};

INSTANTIATE_TEST_SUITE_P(Characters, AnswerScan, testing::ValuesIn(ANSWER_CASES),
                         case_table::case_name());

TEST(KeyDecoderLimits, NothingYetNeedsMore) {
    decoder_state state{};
    EXPECT_EQ(decode_next(&state, nullptr, 0, input_end::open).status, decode_status::need_more);
}

// Strings and pastes go on past the longest sequence: their bytes are taken
// as they come, with no buffer that grows.
TEST(KeyDecoderLimits, AStringIsSkippedWithoutKeepingItsBytes) {
    // Short of the longest sequence it is kept, for the answer to decide.
    const std::string kept = "\x1b]52;c;" + std::string(decoder::LONGEST_SEQUENCE - 8, 'x');
    decoder_state kept_state{};
    EXPECT_EQ(decode_next(&kept_state, bytes_of(kept), kept.size(), input_end::open).status,
              decode_status::need_more);

    const std::string start = "\x1b]52;c;" + std::string(decoder::LONGEST_SEQUENCE, 'x');
    decoder_state state{};
    const decoder::decode_step decoded =
        decode_next(&state, bytes_of(start), start.size(), input_end::open);
    EXPECT_EQ(decoded.status, decode_status::skipped);
    EXPECT_EQ(decoded.consumed, start.size());
    EXPECT_TRUE(inside(state));
}

} // namespace

// Turns the bytes a terminal sends into keys. No I/O here: the caller feeds the
// bytes it has and, when told more are needed, owns the wait for them (see
// key_reader).
#pragma once

#include "decoder/virtual_keys.hpp"

#include <cstddef>

namespace decoder {

// The bytes that introduce and end sequences.
inline constexpr unsigned char ESC = 0x1B;
inline constexpr unsigned char BEL = 0x07;

// The 8-bit forms of the introducers, and of ST.
inline constexpr unsigned char C1_CSI = 0x9B;
inline constexpr unsigned char C1_SS3 = 0x8F;
inline constexpr unsigned char C1_DCS = 0x90;
inline constexpr unsigned char C1_OSC = 0x9D;
inline constexpr unsigned char C1_PM = 0x9E;
inline constexpr unsigned char C1_APC = 0x9F;
inline constexpr unsigned char C1_SOS = 0x98;
inline constexpr unsigned char C1_ST = 0x9C;

// Longer than any key a terminal sends; a longer sequence is dropped as one key.
inline constexpr std::size_t LONGEST_SEQUENCE = 32;

enum class decode_status {
    decoded,   // something whole; its bytes are consumed
    need_more, // nothing consumed: the bytes given are the start of something
    skipped,   // bytes consumed inside a string, a paste or an over-long sequence
               // that goes on; what is left needs more bytes
};

// What the bytes were.
enum class input_kind : unsigned char {
    key,     // a key press (a repeat too): key holds its virtual-key code
    reply,   // the terminal's answer to a question, never a key: see reply
    signal,  // an encoded Ctrl+C, Ctrl+\ or Ctrl+Z: see signal
    nothing, // bytes that press no key: a key release
};

enum class terminal_reply : unsigned char {
    device_attributes,  // CSI [marker] parameters c: the answer every terminal gives, in order
    paste_mode_set,     // CSI ? 2004 ; 1 $ y (or 3, set for good)
    paste_mode_reset,   // CSI ? 2004 ; 2 $ y (or 4)
    paste_mode_unknown, // CSI ? 2004 ; 0 $ y: the terminal has no such mode
    other,              // any other report (CSI ? flags u, ...)
};

// The terminal no longer sends the byte the line discipline acts on, so the
// platform does what that byte would have done.
enum class signal_key : unsigned char {
    interrupt, // Ctrl+C
    quit,      // Ctrl+\ .
    suspend,   // Ctrl+Z
};

// One thing decoded, as it goes from the decoder to the key wait.
struct terminal_input {
    input_kind kind;
    virtual_key key;      // input_kind::key
    terminal_reply reply; // input_kind::reply
    signal_key signal;    // input_kind::signal
};

struct decode_step {
    decode_status status;
    // Bytes taken. What ends a string or a paste may take none: its bytes
    // went in the steps that skipped them.
    std::size_t consumed;
    terminal_input input; // with decode_status::decoded only
};

// Whether more bytes may follow the ones given.
enum class input_end : unsigned char {
    open,     // more may come: an unfinished start needs more bytes
    answered, // the terminal's answer comes next: everything it sent before is
              // here, so whatever is unfinished is decided (a lone ESC is Esc,
              // an open string was none), but a paste goes on
    closed,   // none will come (the wait ran out, the input ended): an
              // unfinished start is one non-command key, never ESC
};

// What the decoder is inside of between calls: strings, pastes and over-long
// sequences have no length limit, so they are followed through this, not kept
// in a buffer.
enum class sequence_kind : unsigned char {
    none,
    string,          // DCS, APC, PM, SOS: up to ST
    command_string,  // OSC: up to ST or BEL
    paste,           // bracketed paste: up to CSI 201 ~
    control_sequence // the rest of a control sequence too long to keep
};

// The terminal's answer to the device-attributes question, the fence of the
// exchange, recognised a byte at a time across reads in every form terminals
// send: CSI (ESC [ or its 8-bit form 0x9B outside a UTF-8 character), an
// optional private marker, parameters with ';' and ':', final 'c', any
// length. `ESC [?64;1;2c`, `ESC [>0;276;0c`, `ESC [6c` and `ESC [?62:1;22c`
// are all answers; `ESC [c` (rxvt's Shift+Right) is none. Whatever looks for
// the answer (the decoder, the reader across reads, the way out) uses this.
struct answer_scan {
    unsigned char step;         // how far into an answer: 0 outside one
    unsigned char continuation; // bytes still owed to a UTF-8 character
};

// Takes the next byte: true when it ends an answer. Async-signal-safe.
bool scan_answer(answer_scan *scan, unsigned char byte);

// True when the bytes, all of them, are one answer.
bool is_answer(const unsigned char *bytes, std::size_t length);

struct decoder_state {
    sequence_kind inside;
    // Of an over-long control sequence, for telling a long reply: its private
    // marker (or 0), whether an intermediate or a stray marker byte came, and
    // how far it may be the answer.
    unsigned char marker;
    bool irregular;
    answer_scan answer;
};

// Decodes what starts the bytes, which follow the bytes the state has seen.
decode_step decode_next(decoder_state *state, const unsigned char *bytes, std::size_t length,
                        input_end end);

} // namespace decoder

// A serial line between the terminal and the program on a pseudo-terminal:
// one byte per byte time each way, ten bits a byte, so that what the program
// writes (its help line, its questions) takes its real time to reach the
// terminal, and the terminal's answers and typed keys reach the program a
// byte at a time. A pseudo-terminal passes all of it at once otherwise.
#pragma once

#include "harness/pty_session.hpp"

namespace harness {

// Ten bits a byte: a start bit, eight data bits, a stop bit.
inline constexpr int BITS_A_BYTE = 10;

// From now on the session's terminal side (session->master: what the test
// types into and the answering terminal reads) is the far end of a line of
// BAUD bits a second. Called at once after start_session, before answer_as:
// what the program wrote meanwhile waits in the pseudo-terminal and goes out
// at the line's pace. False when the line could not be laid.
bool lay_line(pty_session *session, int baud);

// True once no byte is on its way either way, within the time. Where nothing
// is laid, at once.
bool wait_line_idle(const pty_session *session, int timeout_ms);

// True once the exchange over the line has settled, within the time: every
// question the program asked has been answered, and nothing is on its way
// either way, for long enough that an answer would have set out.
bool wait_exchange_settled(const pty_session *session, int timeout_ms);

} // namespace harness

// The real program on a pseudo-terminal, started as a shell starts a job: in
// a process group of its own that is the terminal's foreground group, so that
// Ctrl-Z and Ctrl-C reach it as they would at a prompt.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace harness {

// What the terminal answers when the program asks it what it is (CSI c) and
// whether it is in bracketed paste mode (CSI ? 2004 $ p).
enum class terminal_answers {
    nothing,           // a bare pseudo-terminal, a serial line
    device_attributes, // only what it is, as tmux and screen answer
    every_question,    // both, as xterm, kitty and foot answer
};

// How a terminal of another kind, or one behind a poorer link, answers: in
// which form, in how many writes, and for how long. What is left empty is as
// the kind of terminal says.
struct answer_style {
    std::string attributes; // the device-attributes answer; empty: xterm's or tmux's
    std::string paste_mode; // the report on bracketed paste; empty: off, as xterm starts
    // How many device-attributes questions are answered; the terminal answers
    // nothing after that (-1: it answers every one).
    int answers_given = -1;
    // The first device-attributes answer comes in two writes, each
    // SPLIT_GAP_MS after what the terminal wrote before it: its first
    // SPLIT_AT bytes, then the rest (0: whole, with the answers before it).
    std::size_t split_at = 0;
    int split_gap_ms = 0;
    // The start-up questions' answers (those asked up to the first
    // device-attributes question) come this long after each question, as on a
    // link that was slow at first; -1: as late as every other answer.
    int start_up_delay_ms = -1;
};

// The terminal side of a session that answers: a thread of the harness reads
// what the program writes and answers its questions while the test types.
struct answering_terminal;

// A line of a set byte rate between the terminal and the program (byte_rate_line.hpp).
struct byte_rate_line;

struct pty_session {
    int master = -1;         // what the user types into and sees
    int slave = -1;          // held open so the terminal outlives the program
    int status_pipe = -1;    // the job's wait status arrives here
    int command_pipe = -1;   // what the shell stand-in does with a stopped job
    pid_t leader = -1;       // the shell stand-in that leads the session
    pid_t program = -1;      // the program itself
    long reads_seen = 0;     // completed read calls when the last key was typed
    bool ended = true;       // its status has been collected
    int settle_ms = 0;       // 0: watch the program's reads; else how long a key takes
    termios mode_at_start{}; // the terminal as the program found it
    std::string transcript;  // everything read of what the program wrote
    std::shared_ptr<answering_terminal> terminal; // set while the terminal answers
    std::shared_ptr<byte_rate_line> line;         // set while a slow line is laid
};

// Starts ARGV (argv[0] is the program, looked up in PATH when it has no slash)
// on a new terminal; false when it could not.
// SETTLE_MS is for programs whose reads cannot be watched (a launcher runs
// them): 0 to watch, else the time after which a typed key counts as taken.
bool start_session(pty_session *session, const char *const argv[], int settle_ms = 0);

// As start_session, but as `ARGV &` starts a job: in a process group of its
// own while the shell stand-in keeps the terminal's foreground. A job that
// stops there waits for tell_shell like one stopped by Ctrl-Z.
bool start_background_session(pty_session *session, const char *const argv[]);

// From now on the terminal answers the questions in what the program writes
// as ANSWERS says, DELAY_MS after it reads each, in order with what is typed.
void answer_as(pty_session *session, terminal_answers answers, int delay_ms = 0);

// As answer_as, in the forms and at the times STYLE says.
void answer_in_style(pty_session *session, terminal_answers answers, const answer_style &style,
                     int delay_ms = 0);

// A slow link: answers wait, behind what is typed meanwhile, until released.
void hold_answers(pty_session *session);
void release_answers(pty_session *session);

// How many device-attributes questions the program has asked, and how many
// of them the terminal has answered.
int questions_asked(const pty_session *session);
int questions_answered(const pty_session *session);

// True once every question the program asked has been answered, within the time.
bool wait_for_answers(const pty_session *session, int timeout_ms);

// True once the terminal has answered the start-up question, or when it
// answers nothing.
bool start_up_question_settled(const pty_session *session);

// Bytes that wait in the terminal's input for whoever reads it next: once the
// program has ended, what the shell would read as typed.
int unread_input(const pty_session *session);

// True once the program has read every byte typed, within the time: its
// terminal in key mode, where each byte can be read as it comes.
bool wait_until_taken(const pty_session *session, int timeout_ms);

// The processor time the program has used so far, user and system, or -1
// when the kernel does not say.
long cpu_time_ms(const pty_session *session);

// The terminal's mode as the program sees it.
termios terminal_mode(const pty_session *session);

void type_bytes(pty_session *session, const std::string &bytes);

// As type_bytes; TYPED_AT is the moment just before the bytes went in.
void type_bytes_timed(pty_session *session, const std::string &bytes,
                      std::chrono::steady_clock::time_point *typed_at);

// Types keys that the terminal turns into signals (Ctrl-C, Ctrl-Z): they are
// never read, so the next wait asks only that the program be in its read.
void type_signal_key(pty_session *session, char key);

// True once the program is stopped by job control. The shell stand-in has
// then taken the terminal back, as a shell does, and waits for tell_shell.
bool wait_until_stopped(const pty_session *session, int timeout_ms);

// What a user tells the shell to do with the stopped job: `fg`, `bg`, or
// `kill %1` (SIGTERM, then SIGCONT so that it is delivered).
inline constexpr char JOB_TO_FOREGROUND = 'f';
inline constexpr char JOB_TO_BACKGROUND = 'b';
inline constexpr char JOB_TERMINATED = 't';
void tell_shell(pty_session *session, char command);

// True once the program has taken input since the last type_bytes and sits
// blocked in a read of its terminal again. Where the kernel does not tell,
// waits FALLBACK_MS and answers true.
bool wait_until_reading(pty_session *session, int timeout_ms);

// Everything the program wrote until it has been quiet for quiet_ms. All that
// is read is also added to the session's transcript, and the start-up
// questions in it are answered.
std::string read_output(pty_session *session, int quiet_ms);

// What the program wrote until DONE says it is enough or the time ran out.
std::string read_output_until(pty_session *session,
                              const std::function<bool(const std::string &output)> &done,
                              int timeout_ms);

// The program's wait status, or -1 when it has not ended within the time.
int wait_for_end(pty_session *session, int timeout_ms);

// Ends whatever is left of the session and releases it.
void close_session(pty_session *session);

} // namespace harness

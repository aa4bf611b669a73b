#include "harness/pty_session.hpp"

#include "harness/fd_io.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harness {

// Shared by the test's thread and the terminal's own.
struct answering_terminal {
    std::mutex lock;    // everything below, and writes to the master
    std::thread reader; // reads what the program writes, answers it
    bool stopping = false;
    terminal_answers answers = terminal_answers::nothing;
    answer_style style;
    int delay_ms = 0;
    bool held = false;
    std::string unread;        // what the program wrote, not yet taken by read_output
    std::string written;       // all of it, for finding the questions
    std::size_t looked_to = 0; // how far written has been looked through
    struct answer {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
        bool attributes;
    };
    std::vector<answer> owed;
    int asked = 0;
    int answered = 0;
};

static constexpr int FALLBACK_MS = 300;
static constexpr int POLL_STEP_MS = 2;

// ---- the shell stand-in, running in the forked session leader ----

[[noreturn]] static void run_job(const char *const argv[], int status_fd, int command_fd,
                                 bool in_foreground) {
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    sigprocmask(SIG_BLOCK, &quiet, nullptr);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);

    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (in_foreground) {
            tcsetpgrp(STDIN_FILENO, getpid());
        }
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
        close(status_fd);
        close(command_fd);
        // Tests end programs with SIGQUIT; no core files in the build folder.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        execvp(argv[0], const_cast<char *const *>(argv));
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(job, job);
    write_all(status_fd, &job, sizeof job);
    int status = 0;
    for (;;) {
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
        // As a shell does: take the terminal back, then wait to be told
        // what to do with the stopped job.
        tcsetpgrp(STDIN_FILENO, getpgrp());
        char command = 0;
        if (!read_all(command_fd, &command, 1)) {
            kill(-job, SIGKILL);
            continue;
        }
        if (command == JOB_TO_FOREGROUND) {
            tcsetpgrp(STDIN_FILENO, job);
        }
        if (command == JOB_TERMINATED) {
            kill(-job, SIGTERM);
        }
        kill(-job, SIGCONT);
    }
    write_all(status_fd, &status, sizeof status);
    _exit(0);
}

static bool start_job(pty_session *session, const char *const argv[], int settle_ms,
                      bool in_foreground) {
    int status_pipe[2];
    int command_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(command_pipe, O_CLOEXEC) != 0) {
        close(status_pipe[0]);
        close(status_pipe[1]);
        return false;
    }
    int master = -1;
    int slave = -1;
    winsize size{24, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        for (const int fd : {status_pipe[0], status_pipe[1], command_pipe[0], command_pipe[1]}) {
            close(fd);
        }
        return false;
    }
    termios mode_at_start{};
    tcgetattr(slave, &mode_at_start);
    const pid_t leader = fork();
    if (leader == 0) {
        close(master);
        close(status_pipe[0]);
        close(command_pipe[1]);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (slave > STDERR_FILENO) {
            close(slave);
        }
        run_job(argv, status_pipe[1], command_pipe[0], in_foreground);
    }
    close(status_pipe[1]);
    close(command_pipe[0]);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    *session = pty_session{};
    session->master = master;
    session->slave = slave;
    session->status_pipe = status_pipe[0];
    session->command_pipe = command_pipe[1];
    session->leader = leader;
    session->ended = false;
    session->settle_ms = settle_ms;
    session->mode_at_start = mode_at_start;
    if (leader < 0 || !read_all(status_pipe[0], &session->program, sizeof session->program)) {
        close_session(session);
        return false;
    }
    return true;
}

bool start_session(pty_session *session, const char *const argv[], int settle_ms) {
    return start_job(session, argv, settle_ms, true);
}

bool start_background_session(pty_session *session, const char *const argv[]) {
    return start_job(session, argv, 0, false);
}

termios terminal_mode(const pty_session *session) {
    termios mode{};
    tcgetattr(session->slave, &mode);
    return mode;
}

// ---- watching the program through /proc ----

// Completed read calls of the program, or -1 when the kernel does not say.
static long completed_reads(pid_t program) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(program));
    FILE *io = std::fopen(path, "r");
    if (io == nullptr) {
        return -1;
    }
    long reads = -1;
    char line[128];
    while (std::fgets(line, sizeof line, io) != nullptr) {
        if (std::sscanf(line, "syscr: %ld", &reads) == 1) {
            break;
        }
    }
    std::fclose(io);
    return reads;
}

enum class call_state { reading_terminal, elsewhere, unknown };

// SIZE bytes of the program's memory at ADDRESS; false when they cannot be read.
static bool read_program_memory(pid_t program, unsigned long address, void *into,
                                std::size_t size) {
    iovec local{into, size};
    iovec remote{reinterpret_cast<void *>(address), size};
    return process_vm_readv(program, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Whether the COUNT pollfd records at FDS ask for input on standard input.
static call_state polled_input(pid_t program, unsigned long fds, unsigned long count) {
    for (unsigned long at = 0; at < count; ++at) {
        pollfd record{};
        if (!read_program_memory(program, fds + at * sizeof record, &record, sizeof record)) {
            return call_state::unknown;
        }
        if (record.fd == STDIN_FILENO && (record.events & POLLIN) != 0) {
            return call_state::reading_terminal;
        }
    }
    return call_state::elsewhere;
}

// Whether the descriptor set at READABLE, of COUNT descriptors, holds standard input.
static call_state selected_input(pid_t program, unsigned long count, unsigned long readable) {
    if (readable == 0 || count <= STDIN_FILENO) {
        return call_state::elsewhere;
    }
    // The kernel reads a set in whole longs, so the first one is there.
    fd_set set;
    FD_ZERO(&set);
    if (!read_program_memory(program, readable, &set, sizeof(unsigned long))) {
        return call_state::unknown;
    }
    return FD_ISSET(STDIN_FILENO, &set) ? call_state::reading_terminal : call_state::elsewhere;
}

// What the call NUMBER with ARGUMENTS waits for: a key on standard input with
// no time limit (a read, or a poll or select for it), or something else. A
// wait with a time limit is not the wait for a key: a key typed then would
// become part of the sequence the program is finishing.
static call_state waited_input(pid_t program, long number, const unsigned long arguments[6]) {
    switch (number) {
    case SYS_read:
        return arguments[0] == STDIN_FILENO ? call_state::reading_terminal : call_state::elsewhere;
#ifdef SYS_poll
    case SYS_poll:
        // The time limit is an int: negative is none.
        return static_cast<int>(arguments[2]) < 0
                   ? polled_input(program, arguments[0], arguments[1])
                   : call_state::elsewhere;
#endif
    case SYS_ppoll:
#ifdef SYS_ppoll_time64
    case SYS_ppoll_time64:
#endif
        return arguments[2] == 0 ? polled_input(program, arguments[0], arguments[1])
                                 : call_state::elsewhere;
#if defined(SYS_select) && !defined(__i386__) // i386's takes one block of arguments
    case SYS_select:
#endif
#ifdef SYS__newselect
    case SYS__newselect:
#endif
    case SYS_pselect6:
#ifdef SYS_pselect6_time64
    case SYS_pselect6_time64:
#endif
        return arguments[4] == 0 ? selected_input(program, arguments[0], arguments[1])
                                 : call_state::elsewhere;
    default:
        return call_state::elsewhere;
    }
}

static call_state current_call(pid_t program) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(program));
    FILE *calls = std::fopen(path, "r");
    if (calls == nullptr) {
        return call_state::unknown;
    }
    char line[256] = "";
    const bool said = std::fgets(line, sizeof line, calls) != nullptr;
    std::fclose(calls);
    // A task on a processor has no call to show: it says "running".
    if (said && std::strncmp(line, "running", 7) == 0) {
        return call_state::elsewhere;
    }
    long number = -1;
    unsigned long arguments[6] = {};
    const int fields = said ? std::sscanf(line, "%ld %lx %lx %lx %lx %lx %lx", &number,
                                          &arguments[0], &arguments[1], &arguments[2],
                                          &arguments[3], &arguments[4], &arguments[5])
                            : 0;
    if (fields == 7) {
        return waited_input(program, number, arguments);
    }
    return fields >= 1 ? call_state::elsewhere : call_state::unknown;
}

void type_bytes(pty_session *session, const std::string &bytes) {
    std::chrono::steady_clock::time_point typed_at;
    type_bytes_timed(session, bytes, &typed_at);
}

void type_bytes_timed(pty_session *session, const std::string &bytes,
                      std::chrono::steady_clock::time_point *typed_at) {
    session->reads_seen = completed_reads(session->program);
    std::unique_lock<std::mutex> held;
    if (session->terminal != nullptr) {
        held = std::unique_lock<std::mutex>(session->terminal->lock);
    }
    *typed_at = std::chrono::steady_clock::now();
    write_all(session->master, bytes.data(), bytes.size());
}

void type_signal_key(pty_session *session, char key) {
    session->reads_seen = -1;
    write_all(session->master, &key, 1);
}

// The fields of /proc/PID/stat after the command name, from the state on;
// empty when the program is gone.
static std::string stat_fields(pid_t program) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(program));
    FILE *stat = std::fopen(path, "r");
    if (stat == nullptr) {
        return "";
    }
    char line[512];
    std::string fields;
    if (std::fgets(line, sizeof line, stat) != nullptr) {
        // The command name in parentheses may hold blanks; the state follows it.
        const char *name_end = std::strrchr(line, ')');
        fields = name_end != nullptr && name_end[1] == ' ' ? name_end + 2 : "";
    }
    std::fclose(stat);
    return fields;
}

static char process_state(pid_t program) {
    const std::string fields = stat_fields(program);
    return fields.empty() ? '?' : fields[0];
}

long cpu_time_ms(const pty_session *session) {
    unsigned long user = 0;
    unsigned long system = 0;
    // The state is the stat file's third field; user and system time, in
    // clock ticks, its fourteenth and fifteenth.
    if (std::sscanf(stat_fields(session->program).c_str(),
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
        return -1;
    }
    return static_cast<long>((user + system) * 1000 /
                             static_cast<unsigned long>(sysconf(_SC_CLK_TCK)));
}

void tell_shell(pty_session *session, char command) {
    write_all(session->command_pipe, &command, 1);
}

bool wait_until_stopped(const pty_session *session, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += POLL_STEP_MS) {
        if (process_state(session->program) == 'T') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_STEP_MS));
    }
    return false;
}

// Once per test process: a fixed delay makes a test slower and weaker, and
// whoever reads its output should know why.
static void say_reads_not_watched(const char *why, int delay_ms) {
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "harness: %s; a typed key counts as taken after %d ms\n", why,
                     delay_ms);
    }
}

bool wait_until_reading(pty_session *session, int timeout_ms) {
    if (session->settle_ms > 0) {
        say_reads_not_watched("a launcher runs the program, whose reads cannot be watched",
                              session->settle_ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(session->settle_ms));
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // The look at the call sits between two counts and two looks at the
        // state: a read seen there, with the count unchanged and the program
        // asleep on both sides, is the one it waits in now. Not the read the
        // key is about to end, nor one it was stopped in and is leaving.
        const long reads = completed_reads(session->program);
        const bool asleep = process_state(session->program) == 'S';
        const call_state state = current_call(session->program);
        if (state == call_state::unknown || reads < 0) {
            say_reads_not_watched("/proc does not show the program's read", FALLBACK_MS);
            std::this_thread::sleep_for(std::chrono::milliseconds(FALLBACK_MS));
            return true;
        }
        if (asleep && state == call_state::reading_terminal && reads > session->reads_seen &&
            process_state(session->program) == 'S' && completed_reads(session->program) == reads) {
            session->reads_seen = reads;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_STEP_MS));
    }
    return false;
}

// ---- the terminal that answers ----

static const std::string ATTRIBUTES_QUESTION = "\x1b[c";
static const std::string PASTE_MODE_QUESTION = "\x1b[?2004$p";
// xterm's answer, longer than any key; tmux's; xterm's paste mode when off.
static const std::string XTERM_ATTRIBUTES = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
static const std::string TMUX_ATTRIBUTES = "\x1b[?1;2c";
static const std::string PASTE_MODE_OFF = "\x1b[?2004;2$y";

// Owes the answer to a device-attributes question, in the style's form and
// pieces, or nothing once the terminal has stopped answering. Called with the
// lock held.
static void owe_attributes(answering_terminal *terminal,
                           std::chrono::steady_clock::time_point due) {
    const answer_style &style = terminal->style;
    ++terminal->asked;
    if (style.answers_given >= 0 && terminal->asked > style.answers_given) {
        return;
    }
    const std::string &bytes = !style.attributes.empty() ? style.attributes
                               : terminal->answers == terminal_answers::every_question
                                   ? XTERM_ATTRIBUTES
                                   : TMUX_ATTRIBUTES;
    if (terminal->asked == 1 && style.split_at > 0 && style.split_at < bytes.size()) {
        const std::chrono::milliseconds gap(style.split_gap_ms);
        terminal->owed.push_back({due + gap, bytes.substr(0, style.split_at), false});
        terminal->owed.push_back({due + 2 * gap, bytes.substr(style.split_at), true});
        return;
    }
    terminal->owed.push_back({due, bytes, true});
}

// Finds the questions in what was written since the last look and owes
// their answers. Called with the lock held.
static void note_questions(answering_terminal *terminal) {
    const std::string &written = terminal->written;
    const answer_style &style = terminal->style;
    const auto now = std::chrono::steady_clock::now();
    std::size_t at = terminal->looked_to;
    for (; at < written.size(); ++at) {
        const bool start_up = terminal->asked == 0 && style.start_up_delay_ms >= 0;
        const auto due = now + std::chrono::milliseconds(start_up ? style.start_up_delay_ms
                                                                  : terminal->delay_ms);
        bool cut = false;
        for (const std::string *question : {&ATTRIBUTES_QUESTION, &PASTE_MODE_QUESTION}) {
            const std::string here = written.substr(at, question->size());
            const bool attributes = question == &ATTRIBUTES_QUESTION;
            const bool still_answers =
                style.answers_given < 0 || terminal->asked < style.answers_given;
            if (here == *question) {
                if (attributes) {
                    owe_attributes(terminal, due);
                } else if (terminal->answers == terminal_answers::every_question && still_answers) {
                    terminal->owed.push_back(
                        {due, !style.paste_mode.empty() ? style.paste_mode : PASTE_MODE_OFF,
                         false});
                }
            }
            // The rest of a question cut by the end of what was read comes next.
            cut |= here.size() < question->size() && question->compare(0, here.size(), here) == 0;
        }
        if (cut) {
            break;
        }
    }
    terminal->looked_to = at;
}

// Types the answers that are due, in order. Called with the lock held.
static void send_due_answers(answering_terminal *terminal, int master) {
    const auto now = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (!terminal->held && sent < terminal->owed.size() && terminal->owed[sent].due <= now) {
        write_all(master, terminal->owed[sent].bytes.data(), terminal->owed[sent].bytes.size());
        terminal->answered += terminal->owed[sent].attributes ? 1 : 0;
        ++sent;
    }
    terminal->owed.erase(terminal->owed.begin(), terminal->owed.begin() + static_cast<long>(sent));
}

static void answer_while_running(answering_terminal *terminal, int master) {
    pollfd ready{master, POLLIN, 0};
    char bytes[4096];
    for (;;) {
        const bool readable = poll(&ready, 1, 1) == 1 && (ready.revents & POLLIN) != 0;
        const ssize_t count = readable ? read(master, bytes, sizeof bytes) : 0;
        const std::lock_guard<std::mutex> held(terminal->lock);
        if (terminal->stopping) {
            return;
        }
        if (count > 0) {
            terminal->unread.append(bytes, static_cast<std::size_t>(count));
            terminal->written.append(bytes, static_cast<std::size_t>(count));
            note_questions(terminal);
        }
        send_due_answers(terminal, master);
        if (readable && count <= 0) {
            ready.fd = -1; // the program's side has closed: keep only the answers
        }
    }
}

void answer_as(pty_session *session, terminal_answers answers, int delay_ms) {
    answer_in_style(session, answers, answer_style{}, delay_ms);
}

void answer_in_style(pty_session *session, terminal_answers answers, const answer_style &style,
                     int delay_ms) {
    if (answers == terminal_answers::nothing || session->terminal != nullptr) {
        return;
    }
    session->terminal = std::make_shared<answering_terminal>();
    session->terminal->answers = answers;
    session->terminal->style = style;
    session->terminal->delay_ms = delay_ms;
    session->terminal->reader =
        std::thread(answer_while_running, session->terminal.get(), session->master);
}

void hold_answers(pty_session *session) {
    const std::lock_guard<std::mutex> held(session->terminal->lock);
    session->terminal->held = true;
}

void release_answers(pty_session *session) {
    const std::lock_guard<std::mutex> held(session->terminal->lock);
    session->terminal->held = false;
    send_due_answers(session->terminal.get(), session->master);
}

int questions_asked(const pty_session *session) {
    if (session->terminal == nullptr) {
        return 0;
    }
    const std::lock_guard<std::mutex> held(session->terminal->lock);
    return session->terminal->asked;
}

int questions_answered(const pty_session *session) {
    if (session->terminal == nullptr) {
        return 0;
    }
    const std::lock_guard<std::mutex> held(session->terminal->lock);
    return session->terminal->answered;
}

bool wait_for_answers(const pty_session *session, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (questions_answered(session) < questions_asked(session)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool start_up_question_settled(const pty_session *session) {
    return session->terminal == nullptr || questions_answered(session) > 0;
}

int unread_input(const pty_session *session) {
    // In line mode only whole lines count as waiting: the terminal is read
    // a byte at a time for the look, and put back.
    termios mode{};
    if (tcgetattr(session->slave, &mode) != 0) {
        return -1;
    }
    termios raw = mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    int count = 0;
    const bool looked = tcsetattr(session->slave, TCSANOW, &raw) == 0 &&
                        ioctl(session->slave, FIONREAD, &count) == 0;
    tcsetattr(session->slave, TCSANOW, &mode);
    return looked ? count : -1;
}

bool wait_until_taken(const pty_session *session, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int count = 0;
        if (ioctl(session->slave, FIONREAD, &count) == 0 && count == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

static void stop_answering(pty_session *session) {
    if (session->terminal == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(session->terminal->lock);
        session->terminal->stopping = true;
    }
    session->terminal->reader.join();
    session->terminal.reset();
}

// What the program wrote since the last call: from the terminal's thread
// where one answers, else from the master itself.
static std::string take_output(pty_session *session, int wait_ms) {
    std::string output;
    if (session->terminal != nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            {
                const std::lock_guard<std::mutex> held(session->terminal->lock);
                output.swap(session->terminal->unread);
            }
            if (!output.empty() || std::chrono::steady_clock::now() >= deadline) {
                return output;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    pollfd ready{session->master, POLLIN, 0};
    char bytes[4096];
    if (poll(&ready, 1, wait_ms) == 1 && (ready.revents & POLLIN) != 0) {
        const ssize_t count = read(session->master, bytes, sizeof bytes);
        if (count > 0) {
            output.assign(bytes, static_cast<std::size_t>(count));
        }
    }
    return output;
}

std::string read_output(pty_session *session, int quiet_ms) {
    std::string output;
    for (std::string piece = take_output(session, quiet_ms); !piece.empty();
         piece = take_output(session, quiet_ms)) {
        output += piece;
        session->transcript += piece;
    }
    return output;
}

std::string read_output_until(pty_session *session,
                              const std::function<bool(const std::string &output)> &done,
                              int timeout_ms) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done(output) && std::chrono::steady_clock::now() < deadline) {
        output += read_output(session, POLL_STEP_MS);
    }
    return output;
}

int wait_for_end(pty_session *session, int timeout_ms) {
    pollfd ready{session->status_pipe, POLLIN, 0};
    int status = -1;
    if (poll(&ready, 1, timeout_ms) != 1 ||
        !read_all(session->status_pipe, &status, sizeof status)) {
        return -1;
    }
    session->ended = true;
    return status;
}

void close_session(pty_session *session) {
    stop_answering(session);
    if (session->program > 0 && !session->ended) {
        kill(session->program, SIGKILL);
    }
    if (session->leader > 0) {
        kill(session->leader, SIGKILL);
        waitpid(session->leader, nullptr, 0);
    }
    close(session->master);
    close(session->slave);
    close(session->status_pipe);
    close(session->command_pipe);
    *session = pty_session{};
}

} // namespace harness

#include "harness/byte_rate_line.hpp"

#include "harness/fd_io.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace harness {

using std::chrono::steady_clock;

// One way of the line: bytes taken from FROM one at a time, each handed to TO
// a byte time after the line was free for it. The rest wait where they were
// written, in the pseudo-terminal or the socket, as in a sender's queue.
struct line_way {
    int from = -1;
    int to = -1;
    bool to_socket = false;
    bool carrying = false; // a byte taken and not yet handed on
    std::thread carrier;
};

struct byte_rate_line {
    std::mutex lock; // the ways' carrying flags
    std::atomic<bool> stopping{false};
    steady_clock::duration byte_time{};
    int program_side = -1; // the pseudo-terminal's master
    int line_end = -1;     // the line's own end of the pair the test holds the other of
    line_way to_terminal;
    line_way to_program;
    ~byte_rate_line();
};

// Short enough that a stop is seen at once, long enough to cost nothing.
static constexpr int LOOK_MS = 2;
// Longer than the answering terminal takes to see a question that has arrived.
static constexpr int SETTLED_MS = 20;

static bool hand_on(const line_way &way, unsigned char byte) {
    if (way.to_socket) {
        // The test may have closed its end first: no SIGPIPE for that.
        return send(way.to, &byte, 1, MSG_NOSIGNAL) == 1;
    }
    return write_all(way.to, &byte, 1);
}

static void carry(byte_rate_line *line, line_way *way) {
    steady_clock::time_point free_at = steady_clock::now();
    pollfd ready{way->from, POLLIN, 0};
    while (!line->stopping) {
        if (poll(&ready, 1, LOOK_MS) != 1 || (ready.revents & POLLIN) == 0) {
            continue;
        }
        {
            // Marked before the read, so that the byte is never neither
            // waiting nor carried when the line is looked at.
            const std::lock_guard<std::mutex> held(line->lock);
            way->carrying = true;
        }
        unsigned char byte = 0;
        if (read(way->from, &byte, 1) != 1) {
            return;
        }
        const steady_clock::time_point now = steady_clock::now();
        const steady_clock::time_point due = (free_at > now ? free_at : now) + line->byte_time;
        while (!line->stopping && steady_clock::now() < due) {
            std::this_thread::sleep_until(
                std::min(due, steady_clock::now() + std::chrono::milliseconds(LOOK_MS)));
        }
        free_at = due;
        if (line->stopping || !hand_on(*way, byte)) {
            return;
        }
        const std::lock_guard<std::mutex> held(line->lock);
        way->carrying = false;
    }
}

byte_rate_line::~byte_rate_line() {
    stopping = true;
    for (line_way *way : {&to_terminal, &to_program}) {
        if (way->carrier.joinable()) {
            way->carrier.join();
        }
    }
    close(program_side);
    close(line_end);
}

bool lay_line(pty_session *session, int baud) {
    int ends[2];
    if (baud <= 0 || session->line != nullptr ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    auto line = std::make_shared<byte_rate_line>();
    line->byte_time = std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::microseconds(1000000LL * BITS_A_BYTE / baud));
    line->program_side = session->master;
    line->line_end = ends[1];
    line->to_terminal.from = line->program_side;
    line->to_terminal.to = line->line_end;
    line->to_terminal.to_socket = true;
    line->to_program.from = line->line_end;
    line->to_program.to = line->program_side;
    line->to_terminal.carrier = std::thread(carry, line.get(), &line->to_terminal);
    line->to_program.carrier = std::thread(carry, line.get(), &line->to_program);
    session->master = ends[0];
    session->line = line;
    return true;
}

// Bytes that wait in FD to be read.
static int waiting_in(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

bool wait_line_idle(const pty_session *session, int timeout_ms) {
    byte_rate_line *line = session->line.get();
    if (line == nullptr) {
        return true;
    }
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            const std::lock_guard<std::mutex> held(line->lock);
            if (!line->to_terminal.carrying && !line->to_program.carrying &&
                waiting_in(line->to_terminal.from) == 0 && waiting_in(line->to_program.from) == 0) {
                return true;
            }
        }
        if (steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(LOOK_MS));
    }
}

} // namespace harness

namespace harness {

bool wait_exchange_settled(const pty_session *session, int timeout_ms) {
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        const int left_ms = static_cast<int>(std::max<long long>(left.count(), 0));
        if (!wait_line_idle(session, left_ms) || !wait_for_answers(session, left_ms)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTLED_MS));
        if (wait_line_idle(session, 0) && wait_for_answers(session, 0)) {
            return true;
        }
    }
}

} // namespace harness

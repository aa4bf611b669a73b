// keyremote-bench [--json] [--keys N]: how close keyremote comes to the least
// this job costs (the floor program), and how far ahead it is of a shell loop
// a user might write instead. All programs run side by side, interleaved key
// by key, so that machine noise falls on all of them alike. Every datagram
// goes to a loopback address of the benchmark's own.

#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/process_status.hpp"
#include "harness/pty_session.hpp"
#include "harness/udp_listener.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr char HELP_LINE[] =
    "Press S to start, use cursor keys to move, Press SPACE to drop, ESC to quit";
constexpr int STEP_TIMEOUT_MS = 5000;
// The shell peer is slow: it takes one key in SHELL_EVERY rounds.
constexpr int SHELL_EVERY = 10;
constexpr int QUIT_RUNS = 20;
constexpr int IDLE_SECONDS = 3;
constexpr int START_RUNS = 40;

[[noreturn]] void give_up(const std::string &why) {
    std::fprintf(stderr, "keyremote-bench: %s\n", why.c_str());
    std::exit(2);
}

double microseconds_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

struct summary {
    double median;
    double p99;
    double max;
    std::size_t count;
};

summary summarise(std::vector<double> values) {
    if (values.empty()) {
        return summary{0, 0, 0, 0};
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return summary{values[n / 2], values[std::min(n - 1, n * 99 / 100)], values.back(), n};
}

// ---- the programs under measurement ----

struct contender {
    const char *name = "";
    std::string address;
    std::vector<std::string> command; // "@" stands for the address
    int listener = -1;
    harness::pty_session session;
    std::vector<double> latencies;
};

contender named(const char *name, std::vector<std::string> command) {
    contender c;
    c.name = name;
    c.command = std::move(command);
    return c;
}

std::vector<const char *> argv_of(const contender &c, std::vector<std::string> *storage) {
    storage->clear();
    for (const std::string &word : c.command) {
        storage->push_back(word == "@" ? c.address : word);
    }
    std::vector<const char *> argv;
    for (const std::string &word : *storage) {
        argv.push_back(word.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

// The game's side of C's wire, on an address of its own.
void listen(contender *c) {
    c->listener = harness::listen_on_free_address(&c->address);
    if (c->listener < 0) {
        give_up(std::string("no free address for ") + c->name);
    }
}

bool shows_help(const std::string &output) {
    return output.find(HELP_LINE) != std::string::npos;
}

// Starts C on a terminal that answers the start-up question as ANSWERS says.
void start(contender *c, harness::terminal_answers answers = harness::terminal_answers::nothing) {
    std::vector<std::string> storage;
    const std::vector<const char *> argv = argv_of(*c, &storage);
    if (!harness::start_session(&c->session, argv.data())) {
        give_up(std::string("cannot start ") + c->name);
    }
    harness::answer_as(&c->session, answers);
    const std::string shown = harness::read_output_until(
        &c->session,
        [c](const std::string &output) {
            return shows_help(output) && harness::start_up_question_settled(&c->session);
        },
        STEP_TIMEOUT_MS);
    if (!shows_help(shown) || !harness::wait_until_reading(&c->session, STEP_TIMEOUT_MS)) {
        give_up(std::string(c->name) + " did not start: " + shown);
    }
}

// Types one key and times it onto the wire; then waits until the program is
// back in its read, so that the next key is not typed while it is busy.
double time_one_key(contender *c, const std::string &key, const std::string &expected) {
    clock_type::time_point typed_at;
    harness::type_bytes_timed(&c->session, key, &typed_at);
    std::string datagram;
    if (!harness::receive_datagram(c->listener, &datagram, STEP_TIMEOUT_MS)) {
        give_up(std::string(c->name) + " sent nothing");
    }
    const clock_type::time_point arrived = clock_type::now();
    if (datagram != expected) {
        give_up(std::string(c->name) + " sent " + datagram + ", not " + expected);
    }
    if (!harness::wait_until_reading(&c->session, STEP_TIMEOUT_MS)) {
        give_up(std::string(c->name) + " did not go back to its read");
    }
    return microseconds_between(typed_at, arrived);
}

// Types a lone ESC and times it to the "q" datagram; the
// program then ends.
double time_esc_to_end(contender *c) {
    clock_type::time_point typed_at;
    harness::type_bytes_timed(&c->session, "\x1b", &typed_at);
    std::string datagram;
    if (!harness::receive_datagram(c->listener, &datagram, STEP_TIMEOUT_MS) || datagram != "gTq") {
        give_up("ESC did not send quit");
    }
    const clock_type::time_point arrived = clock_type::now();
    harness::wait_for_end(&c->session, STEP_TIMEOUT_MS);
    harness::close_session(&c->session);
    return microseconds_between(typed_at, arrived);
}

// ---- what /proc says of a process ----

// User plus system CPU time in clock ticks.
long cpu_ticks(pid_t program) {
    FILE *stat = std::fopen(("/proc/" + std::to_string(program) + "/stat").c_str(), "r");
    char line[1024] = "";
    if (stat == nullptr || std::fgets(line, sizeof line, stat) == nullptr) {
        if (stat != nullptr) {
            std::fclose(stat);
        }
        return -1;
    }
    std::fclose(stat);
    // Fields after the command name: state is 3, utime 14, stime 15.
    const char *after_name = std::strrchr(line, ')');
    long utime = 0;
    long stime = 0;
    if (after_name == nullptr ||
        std::sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                    &stime) != 2) {
        return -1;
    }
    return utime + stime;
}

long context_switches(pid_t program) {
    return harness::status_field(program, "voluntary_ctxt_switches") +
           harness::status_field(program, "nonvoluntary_ctxt_switches");
}

// ---- heap allocations of a whole run, counted by a preloaded library ----

long allocations_of_run(const std::string &address, int keys) {
    const std::string log = "/tmp/keyremote-bench-allocations-" + std::to_string(getpid());
    std::string input;
    for (int key = 0; key < keys; ++key) {
        input += 's';
    }
    input += '\x1b';
    const char *const argv[] = {KEYREMOTE_PROGRAM, address.c_str(), nullptr};
    setenv("LD_PRELOAD", ALLOCATION_COUNTER, 1);
    setenv("KEYREMOTE_ALLOCATION_LOG", log.c_str(), 1);
    const harness::process_result result =
        harness::run_process(argv[0], argv, input, STEP_TIMEOUT_MS * 4);
    unsetenv("LD_PRELOAD");
    unsetenv("KEYREMOTE_ALLOCATION_LOG");
    long count = -1;
    if (FILE *counted = std::fopen(log.c_str(), "r")) {
        if (std::fscanf(counted, "%ld", &count) != 1) {
            count = -1;
        }
        std::fclose(counted);
    }
    std::remove(log.c_str());
    if (!WIFEXITED(result.status) || count < 0) {
        give_up("the counted run failed: " + result.errors);
    }
    return count;
}

// ---- start-up: from starting the program to its help line ----

double time_start(const contender &model) {
    contender c = named(model.name, model.command);
    c.address = model.address;
    std::vector<std::string> storage;
    const std::vector<const char *> argv = argv_of(c, &storage);
    const clock_type::time_point started = clock_type::now();
    if (!harness::start_session(&c.session, argv.data())) {
        give_up(std::string("cannot start ") + c.name);
    }
    // Read by hand, not with read_output_until: that waits for a quiet spell
    // after each piece, which would add its own time to both programs alike.
    std::string shown;
    pollfd ready{c.session.master, POLLIN, 0};
    char bytes[512];
    while (!shows_help(shown) && poll(&ready, 1, STEP_TIMEOUT_MS) == 1) {
        const ssize_t count = read(c.session.master, bytes, sizeof bytes);
        if (count <= 0) {
            break;
        }
        shown.append(bytes, static_cast<std::size_t>(count));
    }
    const clock_type::time_point shown_at = clock_type::now();
    harness::close_session(&c.session);
    if (!shows_help(shown)) {
        give_up(std::string(c.name) + " showed no help line");
    }
    return microseconds_between(started, shown_at);
}

// ---- the report ----

struct results {
    summary latency[3];
    summary quit_delay;           // lone ESC: the wait
    summary quit_delay_answering; // lone ESC where the terminal answers: no wait
    long idle_ticks;
    long idle_switches;
    long allocations_one;
    long allocations_thousand;
    long peak_kib[2];
    summary start[2];
};

const char *verdict(bool met) {
    return met ? "met" : "MISSED";
}

void print_table(const results &r, const char *const names[3]) {
    const summary &floor = r.latency[1];
    std::printf("key to datagram latency (microseconds)\n");
    std::printf("  %-12s %8s %8s %8s %9s %9s %6s\n", "program", "median", "p99", "max", "median/fl",
                "p99/fl", "keys");
    for (int i = 0; i < 3; ++i) {
        const summary &s = r.latency[i];
        std::printf("  %-12s %8.1f %8.1f %8.1f %9.2f %9.2f %6zu\n", names[i], s.median, s.p99,
                    s.max, s.median / floor.median, s.p99 / floor.p99, s.count);
    }
    std::printf("quit delay, ESC to \"q\" (ms), over %zu runs each\n", r.quit_delay.count);
    std::printf("  terminal that answers:       median %.2f, max %.2f\n",
                r.quit_delay_answering.median / 1000, r.quit_delay_answering.max / 1000);
    std::printf("  terminal that never answers: median %.2f, max %.2f\n",
                r.quit_delay.median / 1000, r.quit_delay.max / 1000);
    std::printf("idle for %d s: %ld CPU ticks, %ld context switches\n", IDLE_SECONDS, r.idle_ticks,
                r.idle_switches);
    std::printf("heap allocations: %ld for a run of 1 key, %ld for 1000 keys\n", r.allocations_one,
                r.allocations_thousand);
    std::printf("peak resident (KiB): keyremote %ld, floor %ld\n", r.peak_kib[0], r.peak_kib[1]);
    std::printf("start-up to help line (microseconds): keyremote median %.1f, floor median %.1f\n",
                r.start[0].median, r.start[1].median);
    std::printf("\ngoals\n");
    std::printf("  median latency <= 1.10 x floor   %5.2f  %s\n",
                r.latency[0].median / floor.median,
                verdict(r.latency[0].median <= 1.10 * floor.median));
    std::printf("  p99 latency <= 1.5 x floor       %5.2f  %s\n", r.latency[0].p99 / floor.p99,
                verdict(r.latency[0].p99 <= 1.5 * floor.p99));
    // A reference, not a goal: how far behind keyremote a builtin shell loop
    // is depends on the shell, and even the floor is only a few times ahead.
    std::printf("  shell / keyremote (reference)    %5.1f\n",
                r.latency[2].median / r.latency[0].median);
    std::printf("  idle: 0 ticks, 0 wake-ups        %ld/%ld  %s\n", r.idle_ticks, r.idle_switches,
                verdict(r.idle_ticks == 0 && r.idle_switches == 0));
    std::printf("  allocations equal, 1 and 1000    %ld/%ld  %s\n", r.allocations_one,
                r.allocations_thousand, verdict(r.allocations_one == r.allocations_thousand));
    std::printf("  peak memory <= 1.25 x floor      %5.2f  %s\n",
                static_cast<double>(r.peak_kib[0]) / static_cast<double>(r.peak_kib[1]),
                verdict(r.peak_kib[0] * 100 <= r.peak_kib[1] * 125));
    // Esc is decided by the terminal's answer, one round trip on top of the
    // key's own way to the wire.
    const double esc_over_key = (r.quit_delay_answering.median - r.latency[0].median) / 1000;
    std::printf("  answered Esc <= key + 1 ms       %5.2f  %s\n", esc_over_key,
                verdict(esc_over_key <= 1.0));
    std::printf("  start-up <= 1.5 x floor          %5.2f  %s\n",
                r.start[0].median / r.start[1].median,
                verdict(r.start[0].median <= 1.5 * r.start[1].median));
}

void print_summary_json(const char *name, const summary &s, bool last) {
    std::printf("\"%s\":{\"median_us\":%.1f,\"p99_us\":%.1f,\"max_us\":%.1f,\"count\":%zu}%s", name,
                s.median, s.p99, s.max, s.count, last ? "" : ",");
}

void print_json(const results &r, const char *const names[3]) {
    std::printf("{\"latency\":{");
    for (int i = 0; i < 3; ++i) {
        print_summary_json(names[i], r.latency[i], i == 2);
    }
    std::printf("},");
    print_summary_json("quit_delay", r.quit_delay, false);
    print_summary_json("quit_delay_answering_terminal", r.quit_delay_answering, false);
    std::printf("\"idle\":{\"seconds\":%d,\"cpu_ticks\":%ld,\"context_switches\":%ld},",
                IDLE_SECONDS, r.idle_ticks, r.idle_switches);
    std::printf("\"allocations\":{\"one_key\":%ld,\"thousand_keys\":%ld},", r.allocations_one,
                r.allocations_thousand);
    std::printf("\"peak_resident_kib\":{\"keyremote\":%ld,\"floor\":%ld},", r.peak_kib[0],
                r.peak_kib[1]);
    std::printf("\"start_up\":{");
    print_summary_json("keyremote", r.start[0], false);
    print_summary_json("floor", r.start[1], true);
    std::printf("}}\n");
}

} // namespace

int main(int argument_count, char **arguments) {
    bool json = false;
    int keys = 2000;
    for (int i = 1; i < argument_count; ++i) {
        if (std::strcmp(arguments[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(arguments[i], "--keys") == 0 && i + 1 < argument_count) {
            keys = std::atoi(arguments[++i]);
        } else {
            std::fprintf(stderr, "usage: keyremote-bench [--json] [--keys N]\n");
            return 2;
        }
    }
    if (keys < SHELL_EVERY) {
        give_up("--keys must be at least 10");
    }

    const std::string shell_loop = std::string("echo '") + HELP_LINE +
                                   "'; while IFS= read -rsn1 key; do "
                                   "printf gTs >/dev/udp/$0/2424; done";
    contender contenders[3] = {
        named("keyremote", {KEYREMOTE_PROGRAM, "@"}),
        named("floor", {FLOOR_PROGRAM, "@"}),
        named("bash", {"bash", "--norc", "--noprofile", "-c", shell_loop, "@"}),
    };
    const char *const names[3] = {"keyremote", "floor", "bash"};
    for (contender &c : contenders) {
        listen(&c);
        start(&c);
    }
    results r{};

    // 1. Latency, interleaved key by key.
    for (int round = 0; round < keys; ++round) {
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && round % SHELL_EVERY != 0) {
                continue;
            }
            contenders[i].latencies.push_back(time_one_key(&contenders[i], "s", "gTs"));
        }
    }
    for (int i = 0; i < 3; ++i) {
        r.latency[i] = summarise(contenders[i].latencies);
    }

    // 3. Idle cost of a waiting keyremote; 5. peak memory after all those keys.
    const pid_t waiting = contenders[0].session.program;
    const long ticks_before = cpu_ticks(waiting);
    const long switches_before = context_switches(waiting);
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    r.idle_ticks = cpu_ticks(waiting) - ticks_before;
    r.idle_switches = context_switches(waiting) - switches_before;
    r.peak_kib[0] = harness::status_field(contenders[0].session.program, "VmHWM");
    r.peak_kib[1] = harness::status_field(contenders[1].session.program, "VmHWM");
    for (contender &c : contenders) {
        harness::close_session(&c.session);
    }

    // 2. The quit delay of a lone ESC: on a terminal that answers, the
    // round trip of the question whose answer tells it from a sequence; on
    // one that never answers, the wait that does.
    struct quit_kind {
        harness::terminal_answers answers;
        summary *delay;
    };
    const quit_kind quit_kinds[] = {
        {harness::terminal_answers::every_question, &r.quit_delay_answering},
        {harness::terminal_answers::nothing, &r.quit_delay},
    };
    std::vector<double> quits[2];
    contender quitting[2] = {named("keyremote", {KEYREMOTE_PROGRAM, "@"}),
                             named("keyremote", {KEYREMOTE_PROGRAM, "@"})};
    for (contender &c : quitting) {
        listen(&c);
    }
    // Interleaved, as the latencies are.
    for (int run = 0; run < QUIT_RUNS; ++run) {
        for (int i = 0; i < 2; ++i) {
            start(&quitting[i], quit_kinds[i].answers);
            if (quit_kinds[i].answers == harness::terminal_answers::nothing) {
                // Past the second in which a lone ESC may still begin the
                // start-up answer: the figure is the clock's wait alone.
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            }
            quits[i].push_back(time_esc_to_end(&quitting[i]));
        }
    }
    for (int i = 0; i < 2; ++i) {
        *quit_kinds[i].delay = summarise(quits[i]);
        close(quitting[i].listener);
    }

    // 4. Heap allocations: a run of 1 key against a run of 1000.
    r.allocations_one = allocations_of_run(contenders[0].address, 1);
    r.allocations_thousand = allocations_of_run(contenders[0].address, 1000);
    harness::receive_until_quiet(contenders[0].listener, 100);

    // 6. Start-up, interleaved.
    std::vector<double> starts[2];
    for (int run = 0; run < START_RUNS; ++run) {
        for (int i = 0; i < 2; ++i) {
            starts[i].push_back(time_start(contenders[i]));
        }
    }
    r.start[0] = summarise(starts[0]);
    r.start[1] = summarise(starts[1]);

    for (contender &c : contenders) {
        close(c.listener);
    }
    if (json) {
        print_json(r, names);
    } else {
        print_table(r, names);
    }
    return 0;
}

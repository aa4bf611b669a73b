// The exchange with the terminal when its answers go wrong: in another form,
// long, split, late, held back behind a paste, lost, or never coming again;
// and the clock's part where the terminal never answers. Whatever the
// terminal does, Esc still quits on its own, every key typed still counts,
// the program neither spins nor floods the terminal with questions, and the
// shell finds nothing of an answer after the run.

#include "e2e/launched_run.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/udp_listener.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::ending_case;
using e2e::ENDING_CASES;
using e2e::STEP_TIMEOUT_MS;
using harness::terminal_answers;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr terminal_answers EVERY_QUESTION = terminal_answers::every_question;
constexpr terminal_answers SILENT = terminal_answers::nothing;

// The manual page's promise (and the README's): an answer is waited for up
// to a second, counted from the question; past it the key is decided as on
// a terminal that never answers.
constexpr int PROMISED_ANSWER_WAIT_MS = 1000;
// What a loaded machine may add to a wait: waking the program, the datagram.
constexpr int MARGIN_MS = 500;
// Longer than any wait of the clock's (a tenth of a second): a key typed this
// long after Esc is a key of its own, never Alt with it.
constexpr int KEY_LATER_MS = 300;
// Idle time over which a program that spins shows it, and the processor time
// a program that waits for its keys stays well under in it.
constexpr int IDLE_MS = 500;
constexpr long BUSY_LIMIT_MS = 100;

constexpr char PASTE_START[] = "\x1b[200~";
constexpr char PASTE_END[] = "\x1b[201~";

std::size_t count_of(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// xterm's parameters over and over: longer than any key and any buffer.
std::string long_answer() {
    std::string answer = "\x1b[?64";
    for (int repeat = 0; repeat < 10; ++repeat) {
        answer += ";1;2;6;9;15;16;17;18;21;22;28";
    }
    return answer + "c";
}

// Text as a player pastes it, with the letters and blanks that are commands
// when typed.
std::string pasted_text(std::size_t size) {
    static const std::string LINE = "see the sources, then start: s s s and drop   \n";
    std::string text;
    while (text.size() < size) {
        text += LINE;
    }
    text.resize(size);
    return text;
}

class ExchangeRecovery : public e2e::TerminalRun {
  protected:
    void SetUp() override {
        SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_EXCHANGE);
    }

    void type_keys(const std::vector<std::string> &keys) {
        for (const std::string &key : keys) {
            ASSERT_NO_FATAL_FAILURE(type_and_settle(key));
        }
    }

    void expect_status_one() {
        const int status = harness::wait_for_end(&session, STEP_TIMEOUT_MS);
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }

    // Types Esc and, when the run has not ended KEY_LATER_MS later, S: a
    // player's next key, which must not join the Esc. True when S was typed.
    bool quit_with_a_key_behind() {
        harness::type_bytes(&session, "\x1b");
        const int status = harness::wait_for_end(&session, KEY_LATER_MS);
        if (status != -1) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
            return false;
        }
        harness::type_bytes(&session, "s");
        expect_status_one();
        return true;
    }

    // Everything the program has written so far.
    const std::string &written() {
        harness::read_output(&session, 50);
        return session.transcript;
    }

    // The program, left without keys for a while, uses next to no processor time.
    void expect_idle(const char *when) {
        const long before = harness::cpu_time_ms(&session);
        ASSERT_GE(before, 0) << "the kernel does not show the program's processor time";
        std::this_thread::sleep_for(milliseconds(IDLE_MS));
        EXPECT_LT(harness::cpu_time_ms(&session) - before, BUSY_LIMIT_MS)
            << "ms of processor time in " << IDLE_MS << " ms without keys " << when;
    }
};

// ---- answers in the forms terminals send: Esc quits alone afterwards ----

struct answer_form_case {
    const char *name;
    terminal_answers kind;
    std::string attributes;        // the terminal's answer; empty: xterm's
    std::string paste_mode;        // its report on bracketed paste; empty: off
    std::vector<std::string> keys; // typed before the Esc, each taken
    datagrams expected;            // before the quit
};

// A key, one that asks the terminal, and one the answer must leave whole.
const std::vector<std::string> KEYS_AROUND_A_QUESTION{"s", "\x1b[", "\x1b[A"};
const datagrams THEIR_COMMANDS{"gTs", "gTu"};

const answer_form_case ANSWER_FORM_CASES[] = {
    // xterm once `printf '\033 G'` has switched it to 8-bit controls.
    {"EightBitControls", EVERY_QUESTION, "\x9b?6c", "\x9b?2004;2$y", KEYS_AROUND_A_QUESTION,
     THEIR_COMMANDS},
    {"SubParameters", EVERY_QUESTION, "\x1b[?62:1;22c", "", KEYS_AROUND_A_QUESTION, THEIR_COMMANDS},
    {"SecondaryAttributes", EVERY_QUESTION, "\x1b[>0;276;0c", "", KEYS_AROUND_A_QUESTION,
     THEIR_COMMANDS},
    {"NoMarker", EVERY_QUESTION, "\x1b[6c", "", KEYS_AROUND_A_QUESTION, THEIR_COMMANDS},
    // Longer than the reader's buffer, at start and for the key that asks.
    {"LongerThanAnyKey", EVERY_QUESTION, long_answer(), "", KEYS_AROUND_A_QUESTION, THEIR_COMMANDS},
};

class AnswerForm : public ExchangeRecovery, public testing::WithParamInterface<answer_form_case> {};

TEST_P(AnswerForm, LeavesEveryLoneEscQuittingOnItsOwn) {
    const answer_form_case &c = GetParam();
    answer_forms.attributes = c.attributes;
    answer_forms.paste_mode = c.paste_mode;
    ASSERT_NO_FATAL_FAILURE(launch(c.kind, 0));
    ASSERT_TRUE(harness::wait_for_answers(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(expect_idle("after the start-up answer"));
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(type_keys(c.keys));
    ASSERT_NO_FATAL_FAILURE(expect_idle("after the keys"));
    const bool typed_late = quit_with_a_key_behind();
    datagrams expected = c.expected;
    expected.push_back("gTq");
    EXPECT_EQ(received(), expected);
    expect_mode_as_before();
    expect_nothing_left_for_the_shell(typed_late ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Exchange, AnswerForm, testing::ValuesIn(ANSWER_FORM_CASES),
                         case_table::case_name());

// ---- a terminal whose answers stop coming: Esc within the promised wait ----

struct answers_stop_case {
    const char *name;
    terminal_answers kind;
    int answers_given;             // the start-up answer is the first
    std::vector<std::string> keys; // typed before the Esc, each taken
    datagrams expected;            // for them
};

const answers_stop_case ANSWERS_STOP_CASES[] = {
    {"AfterTheStartUpAnswer", EVERY_QUESTION, 1, {}, {}},
    {"AfterTheAnswerToAKey", EVERY_QUESTION, 2, {"s", "\x1b["}, {"gTs"}},
    // The answer to the unfinished key is lost too: that key is decided by
    // the wait, the keys after it count, and the Esc is not held up longer.
    {"AfterALostAnswer", EVERY_QUESTION, 1, {"\x1b[", "s"}, {"gTs"}},
    // An answer pasted where the terminal never answers looks like a late
    // one: a reply, never a key, and the questions after it go unanswered.
    {"AnswerPastedOnASilentTerminal",
     SILENT,
     0,
     {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "\x1b[", "s"},
     {"gTs"}},
};

class AnswersStop : public ExchangeRecovery,
                    public testing::WithParamInterface<answers_stop_case> {};

TEST_P(AnswersStop, EscStillQuitsWithinThePromisedWait) {
    const answers_stop_case &c = GetParam();
    answer_forms.answers_given = c.answers_given;
    ASSERT_NO_FATAL_FAILURE(start_on(c.kind));
    ASSERT_NO_FATAL_FAILURE(type_keys(c.keys));
    EXPECT_EQ(received(), c.expected);
    steady_clock::time_point typed_at;
    harness::type_bytes_timed(&session, "\x1b", &typed_at);
    std::string datagram;
    ASSERT_TRUE(harness::receive_datagram(listener, &datagram, STEP_TIMEOUT_MS + 5000))
        << "Esc sent nothing";
    const auto quit_ms =
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - typed_at).count();
    EXPECT_EQ(datagram, "gTq");
    EXPECT_LT(quit_ms, PROMISED_ANSWER_WAIT_MS + MARGIN_MS) << "ms from Esc to quit";
    ASSERT_NO_FATAL_FAILURE(expect_status_one());
    expect_mode_as_before();
    EXPECT_EQ(harness::unread_input(&session), 0);
}

INSTANTIATE_TEST_SUITE_P(Exchange, AnswersStop, testing::ValuesIn(ANSWERS_STOP_CASES),
                         case_table::case_name());

// ---- pastes of any length, and one that never ends ----

// A megabyte pasted in many writes: the terminal writes its paste whole, and
// its answers to what the program asks meanwhile come after it.
TEST_F(ExchangeRecovery, MegabytePasteInManyWritesSendsNothing) {
    constexpr std::size_t PASTE_SIZE = 1 << 20;
    constexpr std::size_t WRITE_SIZE = 4096;
    ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION));
    const std::string text = pasted_text(PASTE_SIZE);
    harness::hold_answers(&session);
    harness::type_bytes(&session, PASTE_START);
    for (std::size_t at = 0; at < text.size(); at += WRITE_SIZE) {
        harness::type_bytes(&session, text.substr(at, WRITE_SIZE));
    }
    harness::type_bytes(&session, PASTE_END);
    harness::release_answers(&session);
    ASSERT_TRUE(harness::wait_until_reading(&session, 4 * STEP_TIMEOUT_MS))
        << "not back in its read after the paste";
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    ASSERT_NO_FATAL_FAILURE(quit_and_expect_status_one());
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

// The same from a pipe, where nothing is asked: read after read, the paste
// goes on until its end.
TEST(PipedPaste, LongerThanAReadSendsNothing) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_EXCHANGE);
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const std::vector<const char *> argv = harness::program_arguments({game.address.c_str()});
    const std::string input =
        std::string(PASTE_START) + std::string(200, 's') + PASTE_END + "\x1b[A";
    const harness::process_result result =
        harness::run_process(argv[0], argv.data(), input, harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS), datagrams{"gTu"});
}

// A paste's start whose end never comes: one question for the bytes that
// came, none while nothing more comes, and the keys after it count.
TEST_F(ExchangeRecovery, PasteWithNoEndAsksOnceAndKeysGoOn) {
    ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION));
    const int asked_before = harness::questions_asked(&session);
    harness::type_bytes(&session, std::string(PASTE_START) + "hello");
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS))
        << "not back in its read after a paste with no end; questions asked: "
        << harness::questions_asked(&session) - asked_before;
    std::this_thread::sleep_for(milliseconds(IDLE_MS));
    EXPECT_LE(harness::questions_asked(&session) - asked_before, 1);
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    ASSERT_NO_FATAL_FAILURE(quit_and_expect_status_one());
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

// ---- the start-up answer late, split, or behind the first keys ----

// Later than a terminal on the same machine answers: a slow link's round trip.
constexpr int SLOW_LINK_MS = 600;

TEST_F(ExchangeRecovery, EscBeforeALateStartUpAnswerLeavesNothingForTheShell) {
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, SLOW_LINK_MS));
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_EQ(harness::questions_answered(&session), 0)
        << "the answer came before the Esc could be typed";
    harness::type_bytes(&session, "\x1b");
    ASSERT_NO_FATAL_FAILURE(expect_status_one());
    EXPECT_EQ(received(), datagrams{"gTq"});
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

// A start-up answer whose ESC comes alone, late, and the rest of it later
// than the clock's wait: an answer, never Esc. The link splits it after its
// ESC and delivers each part on its own.
TEST_F(ExchangeRecovery, StartUpAnswerWhoseEscComesAloneIsNoEsc) {
    constexpr int LATE_MS = 300;
    constexpr int PART_GAP_MS = 150;
    answer_forms.split_at = 1;
    answer_forms.split_gap_ms = PART_GAP_MS;
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, LATE_MS));
    ASSERT_TRUE(harness::wait_for_answers(&session, STEP_TIMEOUT_MS));
    ASSERT_EQ(harness::wait_for_end(&session, 200), -1) << "the answer's ESC ended the run";
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    ASSERT_NO_FATAL_FAILURE(quit_and_expect_status_one());
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

struct typeahead_case {
    const char *name;
    int answer_ms;      // when the start-up answer comes
    std::string typed;  // as soon as the help line shows
    datagrams expected; // for it
};

const typeahead_case TYPEAHEAD_CASES[] = {
    {"KeyBeforeAnAnswerAt200Ms", 200, "s", {"gTs"}},
    {"KeyBeforeAnAnswerAt600Ms", SLOW_LINK_MS, "s", {"gTs"}},
    {"CursorKeyBeforeALateAnswer", SLOW_LINK_MS, "\x1b[A", {"gTu"}},
    // kitty's release events: a release is no key, and no first key either.
    {"KeyReleaseBeforeTheAnswer", 200, "\x1b[115;1:3u", {}},
    {"KeyReleaseBeforeALateAnswer", SLOW_LINK_MS, "\x1b[115;1:3u", {}},
    {"ReleaseThenPressInOneRead", SLOW_LINK_MS, "\x1b[115;1:3u\x1b[32u", {"gTm"}},
};

class Typeahead : public ExchangeRecovery, public testing::WithParamInterface<typeahead_case> {};

TEST_P(Typeahead, CountsAndBracketedPasteStillGoesOn) {
    const typeahead_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(launch(EVERY_QUESTION, c.answer_ms));
    harness::type_bytes(&session, c.typed);
    ASSERT_TRUE(harness::wait_for_answers(&session, STEP_TIMEOUT_MS));
    ASSERT_TRUE(harness::wait_until_reading(&session, STEP_TIMEOUT_MS));
    ASSERT_NO_FATAL_FAILURE(quit_and_expect_status_one());
    datagrams expected = c.expected;
    expected.push_back("gTq");
    EXPECT_EQ(received(), expected);
    expect_mode_as_before();
    EXPECT_TRUE(e2e::paste_mode_put_off(written()));
    expect_nothing_left_for_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Exchange, Typeahead, testing::ValuesIn(TYPEAHEAD_CASES),
                         case_table::case_name());

// ---- a terminal that reports bracketed paste already on ----

class PasteModeFoundOn : public ExchangeRecovery,
                         public testing::WithParamInterface<ending_case> {};

TEST_P(PasteModeFoundOn, IsLeftOnByEveryWayOut) {
    const ending_case &c = GetParam();
    answer_forms.paste_mode = "\x1b[?2004;1$y";
    ASSERT_NO_FATAL_FAILURE(start_on(EVERY_QUESTION));
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    ASSERT_NO_FATAL_FAILURE(end_run(c.signal_number));
    EXPECT_EQ(count_of(written(), e2e::PASTE_MODE_OFF), 0U) << "bracketed paste switched off";
    expect_mode_as_before();
    expect_nothing_left_for_the_shell();
}

INSTANTIATE_TEST_SUITE_P(Exchange, PasteModeFoundOn, testing::ValuesIn(ENDING_CASES),
                         case_table::case_name());

// ---- where the terminal never answers: Alt with a string's introducer ----

// Sooner after the introducer than the clock's wait.
constexpr int SOON_AFTER_MS = 30;

struct introducer_case {
    const char *name;
    std::string typed; // Alt with the key that would open a string
};

const introducer_case INTRODUCER_CASES[] = {
    {"AltShiftP", "\x1bP"},     {"AltRightBracket", "\x1b]"}, {"AltShiftX", "\x1bX"},
    {"AltUnderscore", "\x1b_"}, {"AltCaret", "\x1b^"},
};

class AltStringIntroducer : public ExchangeRecovery,
                            public testing::WithParamInterface<introducer_case> {};

TEST_P(AltStringIntroducer, SwallowsNoKeyAfterIt) {
    const introducer_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_on(SILENT));
    harness::type_bytes(&session, c.typed);
    std::this_thread::sleep_for(milliseconds(SOON_AFTER_MS));
    ASSERT_NO_FATAL_FAILURE(type_and_settle("s"));
    harness::type_bytes(&session, c.typed);
    std::this_thread::sleep_for(milliseconds(SOON_AFTER_MS));
    harness::type_bytes(&session, "\x1b");
    ASSERT_NO_FATAL_FAILURE(expect_status_one());
    EXPECT_EQ(received(), (datagrams{"gTs", "gTq"}));
    expect_mode_as_before();
}

INSTANTIATE_TEST_SUITE_P(Exchange, AltStringIntroducer, testing::ValuesIn(INTRODUCER_CASES),
                         case_table::case_name());

// A pipe gives no answer either: Alt+Shift+P, then Esc soon after, quits
// while the pipe stays open.
TEST(PipedAltString, EscSoonAfterAltShiftPQuits) {
    SKIP_UNDER_A_LAUNCHER(e2e::TERMINAL_EXCHANGE);
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const char *const argv[] = {
        "sh",
        "-c",
        "{ printf '\\033P'; sleep 0.03; printf '\\033'; sleep 1; } | \"$0\" \"$1\"",
        harness::program_path(),
        game.address.c_str(),
        nullptr};
    const harness::process_result result =
        harness::run_process("/bin/sh", argv, "", harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS), datagrams{"gTq"});
}

} // namespace

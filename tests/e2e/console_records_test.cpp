// Key records written into the Windows build's console by a helper on the
// same console (tests/wine/console_records.cpp): the characters of a cursor
// key from a console in virtual-terminal input mode, a character outside
// ASCII with no key code, and a key queued behind a pointer move and a focus
// record in one write. Each gives its command; nothing is flushed in between.

#include "e2e/terminal_run.hpp"
#include "harness/free_address.hpp"
#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"
#include "harness/udp_listener.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

#ifdef KEYREMOTE_CONSOLE_RECORDS
TEST(ConsoleRecords, EachKeyGivesItsCommandWhateverRecordsCameBetween) {
    if (!harness::program_is_launched()) {
        GTEST_SKIP() << "records written into a Windows console, under Wine";
    }
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const char *const argv[] = {KEYREMOTE_WINE_RUN, KEYREMOTE_CONSOLE_RECORDS,
                                KEYREMOTE_WINDOWS_EXE, game.address.c_str(), nullptr};
    harness::pty_session session;
    ASSERT_TRUE(harness::start_session(&session, argv, e2e::LAUNCHED_SETTLE_MS));
    harness::read_output(&session, e2e::QUIET_MS);
    const int status = harness::wait_for_end(&session, 2 * harness::run_timeout_ms());
    harness::close_session(&session);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(harness::receive_until_quiet(game.fd, e2e::QUIET_MS),
              (e2e::datagrams{"gTu", "gTs", "gTl", "gTq"}));
}
#endif

} // namespace

// A host name typed in a script other than Latin: its report shows it as
// typed, on a terminal and, for the Windows build, through the console,
// whatever the console's code page.

#include "e2e/terminal_run.hpp"
#include "harness/made_locale.hpp"
#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A label longer than 63 bytes fails inside the resolver: no query leaves
// this machine.
const std::string CYRILLIC_HOST = "хост." + std::string(64, 'a');

TEST(HostCharacters, CyrillicHostIsReportedInTheTerminalsCharacters) {
    // A Russian player's locale: under Wine its code pages (1251 for the
    // arguments, 866 for the console) hold the name, and they differ.
    const std::string folder = testing::TempDir() + "host-characters-" + std::to_string(getpid());
    const harness::made_locale made = harness::make_locale("ru_RU", folder);
    if (made.source_missing) {
        GTEST_SKIP() << made.why_not;
    }
    ASSERT_FALSE(made.settings.empty()) << made.why_not;
    for (const std::string &setting : made.settings) {
        const std::size_t equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    const std::vector<const char *> argv = harness::program_arguments({CYRILLIC_HOST.c_str()});
    harness::pty_session session;
    ASSERT_TRUE(harness::start_session(
        &session, argv.data(), harness::program_is_launched() ? e2e::LAUNCHED_SETTLE_MS : 0));
    const std::string message = "cannot resolve host name " + CYRILLIC_HOST;
    // Wine's console draws the text with moves between its parts.
    const std::string shown = harness::printed_characters(harness::read_output_until(
        &session,
        [&message](const std::string &output) {
            return harness::printed_characters(output).find(harness::printed_characters(message)) !=
                   std::string::npos;
        },
        harness::run_timeout_ms()));
    EXPECT_NE(shown.find(harness::printed_characters(message)), std::string::npos) << shown;
    const int status = harness::wait_for_end(&session, harness::run_timeout_ms());
    harness::close_session(&session);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace

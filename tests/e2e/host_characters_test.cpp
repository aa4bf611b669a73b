// Text outside ASCII on the command line: a host name in a script other than
// Latin, and a program started from a folder whose name is in one. On a
// terminal (for the Windows build, through the console) each shows as typed,
// in every player's locale, whatever the console's code page.

#include "e2e/player_locales.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/program_under_test.hpp"
#include "harness/pty_session.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

// A label longer than 63 bytes fails inside the resolver: no query leaves
// this machine.
const std::string CYRILLIC_HOST = "ключ." + std::string(64, 'a');
constexpr char CYRILLIC_FOLDER[] = "ключ";

// Runs ARGV on a terminal until it ends; what it drew, as printed characters.
std::string shown_on_a_terminal(const std::vector<const char *> &argv, const std::string &awaited,
                                int *status) {
    harness::pty_session session;
    if (!harness::start_session(&session, argv.data(),
                                harness::program_is_launched() ? e2e::LAUNCHED_SETTLE_MS : 0)) {
        return "(not started)";
    }
    // Wine's console draws the text with moves between its parts.
    const std::string wanted = harness::printed_characters(awaited);
    const std::string shown = harness::printed_characters(harness::read_output_until(
        &session,
        [&wanted](const std::string &output) {
            return harness::printed_characters(output).find(wanted) != std::string::npos;
        },
        harness::run_timeout_ms()));
    *status = harness::wait_for_end(&session, harness::run_timeout_ms());
    harness::close_session(&session);
    return shown;
}

class HostCharacters : public testing::TestWithParam<e2e::player_locale> {
  protected:
    void SetUp() override {
        locale.emplace(GetParam(),
                       testing::TempDir() + "host-characters-" + std::to_string(getpid()));
        if (locale->source_missing) {
            GTEST_SKIP() << locale->why_not;
        }
        ASSERT_EQ(locale->why_not, "");
    }
    void TearDown() override {
        locale.reset();
    }
    std::optional<e2e::locale_in_use> locale;
};

TEST_P(HostCharacters, CyrillicHostIsReportedAsTyped) {
    const std::string message = "cannot resolve host name " + CYRILLIC_HOST;
    int status = 0;
    const std::string shown =
        shown_on_a_terminal(harness::program_arguments({CYRILLIC_HOST.c_str()}), message, &status);
    EXPECT_NE(shown.find(harness::printed_characters(message)), std::string::npos) << shown;
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The usage line, on standard error, and --help, on standard output, name
// the program as it was started: from a folder with a Cyrillic name.
TEST_P(HostCharacters, ProgramPathOutsideAsciiIsShownAsStarted) {
    const std::filesystem::path folder =
        std::filesystem::path(locale->folder) / "program" / CYRILLIC_FOLDER;
    std::filesystem::create_directories(folder);
    std::vector<const char *> start;
    std::string program;
    std::string shown_name;
    if (harness::program_is_launched()) {
#ifdef KEYREMOTE_WINDOWS_EXE
        // The Windows build, which Wine names by its Windows path.
        const std::string built = std::string(KEYREMOTE_WINDOWS_EXE).substr(2); // after "Z:"
        program = (folder / "keyremote.exe").string();
        std::filesystem::create_symlink(built, program);
        shown_name = "Z:" + program;
        std::replace(shown_name.begin(), shown_name.end(), '/', '\\');
        start = {KEYREMOTE_WINE_RUN, program.c_str()};
#else
        GTEST_SKIP() << "a launcher of a build this suite cannot place in a folder";
#endif
    } else {
        program = (folder / "keyremote").string();
        std::filesystem::create_symlink(std::filesystem::absolute(harness::program_path()),
                                        program);
        shown_name = program;
        start = {program.c_str()};
    }
    const std::string usage = "usage:  " + shown_name + " ipaddress [blokan|snake] ";
    for (const char *argument : {static_cast<const char *>(nullptr), "--help"}) {
        std::vector<const char *> argv = start;
        if (argument != nullptr) {
            argv.push_back(argument);
        }
        argv.push_back(nullptr);
        int status = 0;
        const std::string shown = shown_on_a_terminal(argv, usage, &status);
        EXPECT_NE(shown.find(harness::printed_characters(usage)), std::string::npos)
            << (argument != nullptr ? argument : "no arguments") << ": " << shown;
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), argument != nullptr ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, HostCharacters, testing::ValuesIn(e2e::PLAYER_LOCALES),
                         case_table::case_name());

} // namespace

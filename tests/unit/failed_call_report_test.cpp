// The report of a failed socket call, "LABEL failed with error CODE: TEXT\n",
// as the program writes it on standard error. The Windows build runs these
// under Wine, where no socket call can be made to fail from outside.

#include "platform/sockets.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using case_table::PrintTo;

struct report_case {
    const char *name;
    const char *label;
    int code;
    // The text after the code; nullptr for the system's own text for it.
    const char *text;
};

// A code the system has a text for, under Wine too (which has none for many
// of Winsock's).
#ifdef _WIN32
constexpr int ACCESS_FORBIDDEN = WSAEACCES;
#else
constexpr int ACCESS_FORBIDDEN = EACCES;
#endif

const report_case REPORT_CASES[] = {
    {"SystemTextWithoutItsLineEnd", "socket", ACCESS_FORBIDDEN, nullptr},
    {"HostLabel", "game.keyremote.test", ACCESS_FORBIDDEN, nullptr},
#ifdef _WIN32
    // A code of an application's own, which the system has no text for.
    {"CodeWithoutText", "socket", 0x20000001, "unknown error"},
#endif
};

class FailedCallReport : public testing::TestWithParam<report_case> {};

TEST_P(FailedCallReport, IsOneExactLine) {
    const report_case &c = GetParam();
    std::string text = c.text != nullptr ? c.text : "";
    if (c.text == nullptr) {
        char system[1024];
        platform::socket_error_text(c.code, system, sizeof system);
        text = system;
        ASSERT_FALSE(text.empty()) << "the system has no text for " << c.code;
        ASSERT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    testing::internal::CaptureStderr();
    platform::report_failed_call(c.label, c.code);
    // Read back as text: a CR LF the C runtime wrote reads as "\n".
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, std::string(c.label) + " failed with error " + std::to_string(c.code) +
                           ": " + text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Report, FailedCallReport, testing::ValuesIn(REPORT_CASES),
                         case_table::case_name());

} // namespace

#include "controller/command_line.hpp"
#include "link/control_datagram.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct accepted_case {
    std::vector<std::string> arguments;
    const char *mode_tag;
};

class AcceptedCommandLine : public testing::TestWithParam<accepted_case> {};

TEST_P(AcceptedCommandLine, GivesTheHostUnchangedAndTheModeTag) {
    std::vector<std::string> texts = GetParam().arguments;
    std::vector<char *> arguments;
    for (std::string &text : texts) {
        arguments.push_back(text.data());
    }
    const controller::run_settings settings =
        controller::select_mode_tag(static_cast<int>(arguments.size()), arguments.data());
    EXPECT_EQ(settings.host, arguments[1]); // the argument itself, not a copy
    EXPECT_STREQ(settings.mode_tag, GetParam().mode_tag);
}

INSTANTIATE_TEST_SUITE_P(
    ModeTable, AcceptedCommandLine,
    testing::Values(
        accepted_case{{"keyremote", "192.168.1.20"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "game.example", "blokan"}, control_link::MODE_TAG_BLOKAN},
        accepted_case{{"keyremote", "game.example", "snake"}, control_link::MODE_TAG_SNAKE},
        accepted_case{{"keyremote", ""}, control_link::MODE_TAG_BLOKAN}));

} // namespace

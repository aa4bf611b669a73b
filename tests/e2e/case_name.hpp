// Names parameterised cases after their table entries' own names.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace e2e {

struct case_name {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const {
        return info.param.name;
    }
};

} // namespace e2e

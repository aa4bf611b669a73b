// What every table of cases shares, in all the suites: a case is known by its
// name, in GoogleTest's messages and in the names of parameterised tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace case_table {

template <typename Case>
concept named = requires(const Case &c) {
    std::string(c.name);
};

// A case prints as its name. GoogleTest finds PrintTo beside the case's type,
// so a file brings it into its cases' namespace: using case_table::PrintTo;
template <named Case> void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

// Names parameterised cases after their table entries' own names.
struct case_name {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const {
        return info.param.name;
    }
};

} // namespace case_table

// The case names under their older name, for the suites that still use it:
// the table helpers are shared by all suites (shared/case_table.hpp).
#pragma once

#include "shared/case_table.hpp"

namespace e2e {

using case_table::case_name;

} // namespace e2e

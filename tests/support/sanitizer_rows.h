#pragma once
// The rows of a table that a sanitizer build leaves to the plain build.
//
// A row that runs the same code as rows kept in the table, only longer
// (more wake-ups, more files, the same steps again), finds nothing under a
// sanitizer that the kept rows do not, and costs there several times what
// it costs in a plain build, which still runs every row: a sanitizer build
// leaves it out, so its suite stays within its time.

#include "support/promise_time.h"

namespace testsupport {

// False in a sanitizer build: the table's repeats are left out there.
constexpr bool kRunsRepeatRows = kSanitizerSlowdown == 1;

} // namespace testsupport

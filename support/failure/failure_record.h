// SPDX-License-Identifier: BSD-2-Clause
// The failure record: the one process-wide failure number and the check that acts on it.
//
// No operation returns a failure: a failing one stores its ErrorNumber in PendingError, and the
// caller's CheckPendingError ends the run. Every layer records failures here; the run layer above
// them all ends the run, through the handler it installs below them (run_end.h).
#pragma once

#include "error_numbers.h"
#include "run_end.h"

#include <source_location>

inline ErrorNumber PendingError = 0;

inline void CheckPendingError(std::source_location where = std::source_location::current()) {
    if (PendingError != 0) [[unlikely]]
        AbortRun(PendingError, where);
}

// Answers the pending failure and clears it, for the tests and the test kit, which look at a
// failure and go on. The programs never clear one: a pending failure ends the run at the next
// check.
inline ErrorNumber TakePendingError() {
    ErrorNumber taken = PendingError;
    PendingError = 0;
    return taken;
}

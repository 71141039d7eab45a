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

// Answers the pending failure and clears it. Only a probe that keeps no failure of its own may
// use it, and only when nothing was pending before (see FileExists).
inline ErrorNumber TakePendingError() {
    ErrorNumber taken = PendingError;
    PendingError = 0;
    return taken;
}

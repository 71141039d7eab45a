// SPDX-License-Identifier: BSD-2-Clause
// The run's end as the layers below the run layer reach it.
//
// The run layer sits above every other layer and ends the run (run_control.h), yet two ends start
// further down: a failed check ends a failed run (AbortRun, failure_record.h), and the console
// ends the run when it acts on a break (EndRunFromBelow). No layer calls one above its own, so
// both go through the handlers here, which the run layer installs when the run starts.
#pragma once

#include "error_numbers.h"

#include <cstdint>
#include <cstdlib>
#include <source_location>

// Each handler ends the process and does not return.
struct RunEndHandlers {
    void (*end)(std::uint8_t status);                              // the run ends with a status
    void (*abort)(ErrorNumber number, std::source_location where); // a failed run ends
};

// Empty until the run layer installs its ends (StartRun).
inline RunEndHandlers RunEnd{};

// Ends the run with the status through the run layer's exit sequence. Without a run there is
// nothing to close, and the process ends with the status alone.
[[noreturn]] inline void EndRunFromBelow(std::uint8_t status) {
    if (RunEnd.end != nullptr)
        RunEnd.end(status);
    std::_Exit(status);
}

// Ends the run with the number as its status, after the "Runtime error " line, through the run
// layer's handler; the check site names the place in that line. Without a run, the process ends
// with the status alone.
[[noreturn]] inline void AbortRun(ErrorNumber number,
                                  std::source_location where = std::source_location::current()) {
    if (RunEnd.abort != nullptr)
        RunEnd.abort(number, where);
    std::_Exit(number & 0xFF);
}

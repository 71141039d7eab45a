// The record-and-check failure model and the two ways a run ends.
//
// No operation returns a failure: a failing one stores its ErrorNumber in PendingError, and the
// caller's CheckPendingError ends the run. Each check site is named in the "Runtime error " line
// by a code for its source file and its line, so the same failure always prints the same place.
#pragma once

#include "error_numbers.h"

#include <cstddef>
#include <cstdint>
#include <source_location>

inline ErrorNumber PendingError = 0;

// Sets up the run: saves the command line, installs the signal handlers, starts the console.
// Each program calls it before its first statement.
void StartRun(int argc, char** argv);

[[noreturn]] void EndRun(std::uint8_t status);
[[noreturn]] void AbortRun(ErrorNumber number,
                           std::source_location where = std::source_location::current());

inline void CheckPendingError(std::source_location where = std::source_location::current()) {
    if (PendingError != 0) [[unlikely]]
        AbortRun(PendingError, where);
}

inline ErrorNumber TakePendingError() {
    ErrorNumber taken = PendingError;
    PendingError = 0;
    return taken;
}

// The "Runtime error " line for a number and a check site, CR LF included; returns its length.
// Exposed for tests.
std::size_t FormatRuntimeErrorLine(ErrorNumber number, std::source_location where, char* line);

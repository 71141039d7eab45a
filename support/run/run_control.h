// SPDX-License-Identifier: BSD-2-Clause
// The run's start and end: the top of the support library, above the streams and the console.
//
// StartRun sets the run up; EndRun, and AbortRun and EndRunFromBelow of the layers below
// (run_end.h), end it through one exit sequence: close the console streams, write out what the
// host still holds, put the signal handlers back, end the process.
#pragma once

#include "failure_record.h"

#include <cstdint>

// Installs the run's ends below it, saves the command line, starts the console and binds the
// standard input stream and ConsoleOut to it. Each program calls it before its first statement.
void StartRun(int argc, char** argv);

[[noreturn]] void EndRun(std::uint8_t status);

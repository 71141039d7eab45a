// SPDX-License-Identifier: BSD-2-Clause
// The command-line arguments, as the host hands them over (host::TakeCommandLine): one by one,
// bytes unchanged.
#pragma once

#include <string_view>

// Keeps the process's arguments; StartRun calls it.
void SetCommandLine(int argc, char** argv);

int ArgCount();
// The n-th argument, counted from 1; empty beyond ArgCount.
std::string_view ArgAt(int n);

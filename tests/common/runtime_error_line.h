// SPDX-License-Identifier: BSD-2-Clause
// The line a failed run prints on standard output: "Runtime error NNN at XXXX:YYYY." and CR LF,
// the place naming the check that stopped the run.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

struct RuntimeErrorLine {
    int number;
    std::string place; // "XXXX:YYYY"
};

// The line, when the output is exactly one such line.
std::optional<RuntimeErrorLine> ParseRuntimeErrorLine(std::string_view output);

// The output is exactly one runtime error line, with that number.
testing::AssertionResult IsRuntimeErrorLine(const std::string& output, int number);

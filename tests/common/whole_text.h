// SPDX-License-Identifier: BSD-2-Clause
// What a conversion of TEXT.TXT that was cut off from outside (a SIGKILL at any moment) may leave:
// the user's text under its own name, either as it was or converted, whole.
#pragma once

#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

enum class Whole { InputKept, Converted };

// Passes when TEXT.TXT holds the input or the result, with nothing beside it but a working file
// TEXT.$$$ (beside the unconverted input; or, after the exchange that puts the result in the
// input's place and before the old input is removed, the old input under the working name
// beside the result) and the append file ADD.TXT; *where says which text lies there.
::testing::AssertionResult TextIsWhole(const ScratchDirectory& scratch, const std::string& input,
                                       const std::string& result, Whole* where);

// How long a clean conversion of TEXT.TXT takes, as the runs to be cut off start: the median of
// `runs` runs, each on the input freshly written, each of which must convert it into `result`.
// The median, not the longest: one clean run slowed down by the other tests of a parallel ctest
// would spread the moments to cut off past the end of most runs.
::testing::AssertionResult CleanConversionTime(const ScratchDirectory& scratch,
                                               const std::string& input, const std::string& result,
                                               int runs, std::chrono::steady_clock::duration* time);

// SPDX-License-Identifier: BSD-2-Clause
#include "whole_text.h"

#include "kit_files.h"
#include "program_launch.h"

#include <algorithm>
#include <vector>

::testing::AssertionResult TextIsWhole(const ScratchDirectory& scratch, const std::string& input,
                                       const std::string& result, Whole* where) {
    std::vector<std::string> entries = scratch.Entries();
    // The append file may lie there or not, so it is taken out before the entries are counted.
    std::erase(entries, "ADD.TXT");
    const bool has_final = PathExists(scratch / "TEXT.TXT");
    const bool has_working = PathExists(scratch / "TEXT.$$$");
    if (!has_final)
        return ::testing::AssertionFailure()
               << "TEXT.TXT is missing" << (has_working ? ", beside a working file" : "");
    // has_working counts as 0 or 1: one entry is expected without a working file, two with it.
    if (entries.size() != 1u + has_working)
        return ::testing::AssertionFailure() << "an unexpected file was left behind";
    const std::string final_bytes = ReadFile(scratch / "TEXT.TXT");
    // The working file's bytes are not looked at here, since a run cut off while writing leaves it
    // incomplete. If input and result are equal, InputKept is reported.
    if (final_bytes == input) {
        *where = Whole::InputKept;
        return ::testing::AssertionSuccess();
    }
    // Once the result is in place, a working file may only be the whole old input.
    if (final_bytes == result && (!has_working || ReadFile(scratch / "TEXT.$$$") == input)) {
        *where = Whole::Converted;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "TEXT.TXT holds " << final_bytes.size() << " bytes that are neither the input ("
           << input.size() << ") nor the result (" << result.size() << ")"
           << (has_working ? ", beside a working file" : "");
}

::testing::AssertionResult CleanConversionTime(const ScratchDirectory& scratch,
                                               const std::string& input, const std::string& result,
                                               int runs,
                                               std::chrono::steady_clock::duration* time) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> durations;
    for (int run = 0; run < runs; ++run) {
        // The run before left the converted text, so the input is written anew, before the clock
        // starts.
        WriteFile(scratch / "TEXT.TXT", input);
        const Clock::time_point start = Clock::now();
        const ProgramResult clean = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch));
        // Taken before the checks, so that reading the result back is not timed.
        durations.push_back(Clock::now() - start);
        if (clean.status != 0)
            return ::testing::AssertionFailure()
                   << "a clean run ended with " << clean.status << ": " << clean.output;
        if (ReadFile(scratch / "TEXT.TXT") != result)
            return ::testing::AssertionFailure() << "a clean run did not convert TEXT.TXT";
    }
    // An even count gives the upper of the middle two: index 2 of four. At least one run is needed
    // for there to be an element to take.
    std::sort(durations.begin(), durations.end());
    *time = durations[durations.size() / 2];
    return ::testing::AssertionSuccess();
}

// SPDX-License-Identifier: BSD-2-Clause
#include "whole_text.h"

#include "kit_files.h"

#include <algorithm>
#include <vector>

::testing::AssertionResult TextIsWhole(const ScratchDirectory& scratch, const std::string& input,
                                       const std::string& result, Whole* where) {
    std::vector<std::string> entries = scratch.Entries();
    std::erase(entries, "ADD.TXT");
    const bool has_final = PathExists(scratch / "TEXT.TXT");
    const bool has_working = PathExists(scratch / "TEXT.$$$");
    if (!has_final)
        return ::testing::AssertionFailure()
               << "TEXT.TXT is missing" << (has_working ? ", beside a working file" : "");
    if (entries.size() != 1u + has_working)
        return ::testing::AssertionFailure() << "an unexpected file was left behind";
    const std::string final_bytes = ReadFile(scratch / "TEXT.TXT");
    if (final_bytes == input) {
        *where = Whole::InputKept;
        return ::testing::AssertionSuccess();
    }
    if (final_bytes == result && (!has_working || ReadFile(scratch / "TEXT.$$$") == input)) {
        *where = Whole::Converted;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "TEXT.TXT holds " << final_bytes.size() << " bytes that are neither the input ("
           << input.size() << ") nor the result (" << result.size() << ")"
           << (has_working ? ", beside a working file" : "");
}

// SPDX-License-Identifier: BSD-2-Clause
// quiben on DOS: the extraction table of every host, one DOSBox start for all of it.
#include "dosbox_batch.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

namespace {

TEST(DosExtraction, DescriptionsOfTheMarkerTable) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    ExpectRuns(RunCasesUnderDos, ExtractionRuns(ExtractionCases()));
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// quiben on DOS: the marker table of the Linux tests, one DOSBox start for all of it.
#include "dosbox_batch.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

namespace {

TEST(DosExtraction, DescriptionsOfTheMarkerTable) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::vector<ExtractionCase> table = MarkerCases();
    std::vector<DosCase> cases;
    for (const ExtractionCase& c : table)
        cases.push_back(
            {.program = "QUIBEN.COM", .tail = " IN.TXT", .files = {{"IN.TXT", c.input}}});
    std::vector<DosOutcome> outcomes = RunUnderDos(cases);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        const DosOutcome& outcome = outcomes[i];
        EXPECT_EQ(outcome.screen.exit_code, 0);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(ScreenDifferences(outcome.screen, PredictedScreen('.', 0x1E, 2)), "");
        TreeContents expected = {{"IN.TXT", table[i].input}};
        if (table[i].description)
            expected["FILE_ID.DIZ"] = *table[i].description;
        EXPECT_EQ(outcome.files, expected); // FILE_ID.$$$ is gone
    }
}

} // namespace

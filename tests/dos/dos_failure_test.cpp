// SPDX-License-Identifier: BSD-2-Clause
// Runs on DOS that end otherwise than normally: a failed call with its "Runtime error " line, a
// break, and a full disk on a FAT floppy image. None of them damages the input.
#include "dosbox_batch.h"
#include "runtime_error_line.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The harness's screen with nothing painted on it.
const PredictedScreen Untouched('.', 0x1E, 2);

// A run stopped by a failed call: its number on standard output and as the exit code, nothing
// painted, the input as it was and no working file left.
TEST(DosFailure, AFailedCallShowsItsNumberAndLeavesTheInput) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::string dots;
    for (int i = 0; i < 35; ++i)
        dots += ".\\";
    const struct {
        std::string label;
        DosCase run;
        std::vector<int> numbers;
        TreeContents after;
    } cases[] = {
        // DOS refuses a create over a directory with 5 (access denied); DOSBox answers 2.
        {"working file is a directory",
         {.program = "VORNAK.COM",
          .tail = " TEXT.TXT",
          .files = {{"TEXT.TXT", "a\n"}},
          .directories = {"TEXT.$$$"}},
         {5, 2},
         {{"TEXT.TXT", "a\n"}, {"TEXT.$$$", "<dir>"}}},
        {"description's working file is a directory",
         {.program = "QUIBEN.COM",
          .tail = " IN.TXT",
          .files = {{"IN.TXT", "@BEGIN_FILE_ID.DIZx@END"}},
          .directories = {"FILE_ID.$$$"}},
         {5, 2},
         {{"IN.TXT", "@BEGIN_FILE_ID.DIZx@END"}, {"FILE_ID.$$$", "<dir>"}}},
        // 70 characters of directory part do not fit the 67 of a DOS path: cut, the working file
        // would land in another directory, so its name is refused as a path not found.
        {"directory part beyond its capacity",
         {.program = "VORNAK.COM", .tail = " " + dots + "TEXT.TXT", .files = {{"TEXT.TXT", "a\n"}}},
         {3},
         {{"TEXT.TXT", "a\n"}}},
    };
    std::vector<DosCase> runs;
    for (const auto& c : cases)
        runs.push_back(c.run);
    std::vector<DosOutcome> outcomes = RunUnderDos(runs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        int number = outcomes[i].screen.exit_code;
        EXPECT_NE(std::find(cases[i].numbers.begin(), cases[i].numbers.end(), number),
                  cases[i].numbers.end())
            << number;
        EXPECT_TRUE(IsRuntimeErrorLine(outcomes[i].output, number));
        EXPECT_EQ(ScreenDifferences(outcomes[i].screen, Untouched), "");
        EXPECT_EQ(outcomes[i].files, cases[i].after);
    }
}

// The break key during the file work: the run finishes it, then paints "^C" and a line end and
// ends with 255. Each run is long enough for the timer ticks to land while it is busy: quiben
// steps through a text of 1 MB that begins its marker at every second byte, vornak converts one
// of 500 KB.
TEST(DosBreak, BreakKeyIsAnsweredAtTheEndAfterTheFileWork) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    const std::string scanned = Repeat("@B", 500000) + "@BEGIN_FILE_ID.DIZ done@END";
    const std::string converted = Repeat("a\n", 250000);
    struct Case {
        DosCase run;
        TreeContents after;
    };
    std::vector<Case> cases;
    cases.push_back({{.program = "QUIBEN.COM",
                      .tail = " IN.TXT",
                      .files = {{"IN.TXT", scanned}},
                      .attribute = 0x07,
                      .ticks = 1},
                     {{"IN.TXT", scanned}, {"FILE_ID.DIZ", " done"}}});
    cases.push_back({{.program = "VORNAK.COM",
                      .tail = " TEXT.TXT",
                      .files = {{"TEXT.TXT", converted}},
                      .attribute = 0x07,
                      .ticks = 1},
                     {{"TEXT.TXT", Repeat("a\r\n", 250000)}}});
    std::vector<DosCase> runs;
    for (const Case& c : cases)
        runs.push_back(c.run);
    std::vector<DosOutcome> outcomes = RunUnderDos(runs);
    PredictedScreen broken('.', 0x07, 2);
    broken.Paint("^C\r\n", 0x07);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].run.program + " after " + std::to_string(cases[i].run.ticks) +
                     " ticks");
        // Fixed cycles make a run's length in ticks the same on every machine.
        EXPECT_GT(outcomes[i].screen.ticks, cases[i].run.ticks) << "the run ended before the break";
        EXPECT_EQ(outcomes[i].screen.exit_code, 255);
        EXPECT_EQ(outcomes[i].output, "");
        EXPECT_EQ(ScreenDifferences(outcomes[i].screen, broken), "");
        EXPECT_TRUE(outcomes[i].files == cases[i].after);
    }
}

// A floppy of 1.44 MB holds the text of 900 KB but not its converted copy of 1.35 MB beside it.
TEST(DosFullDisk, AFullDiskEndsWith101AndLeavesTheInputAlone) {
    if (auto reason = DosRunsUnavailable(true))
        GTEST_SKIP() << *reason;
    const std::string input = Repeat("a\n", 450000);
    std::vector<DosOutcome> outcomes = RunUnderDos({{.program = "VORNAK.COM",
                                                     .tail = " TEXT.TXT",
                                                     .files = {{"TEXT.TXT", input}},
                                                     .on_floppy = true}});
    EXPECT_EQ(outcomes[0].screen.exit_code, 101);
    EXPECT_TRUE(IsRuntimeErrorLine(outcomes[0].output, 101));
    EXPECT_EQ(ScreenDifferences(outcomes[0].screen, Untouched), "");
    ASSERT_EQ(outcomes[0].files.size(), 1u); // the working file is gone
    EXPECT_TRUE(outcomes[0].files["TEXT.TXT"] == input);
}

} // namespace

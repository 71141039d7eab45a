// SPDX-License-Identifier: BSD-2-Clause
// Runs on DOS that end otherwise than normally: a failed call with its "Runtime error " line, a
// break, and a full disk on a FAT floppy image. None of them damages the input.
#include "dosbox_batch.h"
#include "runtime_error_line.h"

#include <gtest/gtest.h>

namespace {

std::string Repeat(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The harness's screen with nothing painted on it.
const PredictedScreen Untouched('.', 0x1E, 2);

TEST(DosFailure, AFailedCreateShowsItsNumberAndLeavesTheInput) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    const std::vector<DosCase> cases = {
        {.program = "VORNAK.COM",
         .tail = " TEXT.TXT",
         .files = {{"TEXT.TXT", "a\n"}},
         .directories = {"TEXT.$$$"}},
        {.program = "QUIBEN.COM",
         .tail = " IN.TXT",
         .files = {{"IN.TXT", "@BEGIN_FILE_ID.DIZx@END"}},
         .directories = {"FILE_ID.$$$"}},
    };
    const TreeContents after[] = {
        {{"TEXT.TXT", "a\n"}, {"TEXT.$$$", "<dir>"}},
        {{"IN.TXT", "@BEGIN_FILE_ID.DIZx@END"}, {"FILE_ID.$$$", "<dir>"}}};
    std::vector<DosOutcome> outcomes = RunUnderDos(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].program);
        // DOS refuses a create over a directory with 5 (access denied); DOSBox answers 2.
        int number = outcomes[i].screen.exit_code;
        EXPECT_TRUE(number == 5 || number == 2) << number;
        EXPECT_TRUE(IsRuntimeErrorLine(outcomes[i].output, number));
        EXPECT_EQ(ScreenDifferences(outcomes[i].screen, Untouched), "");
        EXPECT_EQ(outcomes[i].files, after[i]);
    }
}

// The break key during the file work: the run finishes it, then paints "^C" and a line end and
// ends with 255. Each run is long enough for the timer ticks to land while it is busy: quiben
// steps through a text of 2 MB that begins its marker at every second byte, vornak converts one
// of 1 MB.
TEST(DosBreak, BreakKeyIsAnsweredAtTheEndAfterTheFileWork) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    const std::string scanned = Repeat("@B", 1000000) + "@BEGIN_FILE_ID.DIZ done@END";
    const std::string converted = Repeat("a\n", 500000);
    struct Case {
        DosCase run;
        TreeContents after;
    };
    std::vector<Case> cases;
    for (int ticks : {1, 2})
        cases.push_back({{.program = "QUIBEN.COM",
                          .tail = " IN.TXT",
                          .files = {{"IN.TXT", scanned}},
                          .attribute = 0x07,
                          .ticks = ticks},
                         {{"IN.TXT", scanned}, {"FILE_ID.DIZ", " done"}}});
    cases.push_back({{.program = "VORNAK.COM",
                      .tail = " TEXT.TXT",
                      .files = {{"TEXT.TXT", converted}},
                      .attribute = 0x07,
                      .ticks = 1},
                     {{"TEXT.TXT", Repeat("a\r\n", 500000)}}});
    std::vector<DosCase> runs;
    for (const Case& c : cases)
        runs.push_back(c.run);
    std::vector<DosOutcome> outcomes = RunUnderDos(runs);
    PredictedScreen broken('.', 0x07, 2);
    broken.Paint("^C\r\n", 0x07);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].run.program + " after " + std::to_string(cases[i].run.ticks) +
                     " ticks");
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

// SPDX-License-Identifier: BSD-2-Clause
// vornak on DOS: the conversion table and the splice switches of the Linux tests, each case one
// run under DOSBox, all in one DOSBox start per table.
#include "dosbox_batch.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

namespace {

// Nothing painted: the screen as the harness left it, the cursor where it was.
void ExpectQuietRun(const DosOutcome& outcome) {
    EXPECT_EQ(outcome.screen.exit_code, 0);
    EXPECT_EQ(outcome.screen.termination, 0);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(ScreenDifferences(outcome.screen, PredictedScreen('.', 0x1E, 2)), "");
}

TEST(DosConversion, ConvertsTheBytesInPlace) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::vector<ConversionCase> table = ConversionCases();
    std::vector<DosCase> cases;
    for (const ConversionCase& c : table)
        cases.push_back(
            {.program = "VORNAK.COM", .tail = " TEXT.TXT", .files = {{"TEXT.TXT", c.in}}});
    std::vector<DosOutcome> outcomes = RunUnderDos(cases);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        ExpectQuietRun(outcomes[i]);
        ASSERT_EQ(outcomes[i].files.size(), 1u); // the working file is gone
        EXPECT_TRUE(outcomes[i].files["TEXT.TXT"] == table[i].out)
            << "got " << outcomes[i].files["TEXT.TXT"].size() << " bytes";
    }
}

TEST(DosSplicing, SwitchesAndBytes) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    struct Expected {
        std::string label;
        TreeContents files;
    };
    std::vector<DosCase> cases;
    std::vector<Expected> expected;
    for (const SpliceSwitchCase& c : SpliceSwitchCases()) {
        cases.push_back({.program = "VORNAK.COM",
                         .tail = " TEXT.TXT BBS.ADD " + c.switch_text,
                         .files = {{"TEXT.TXT", "a\n"}, {"BBS.ADD", "N"}}});
        expected.push_back(
            {"switch " + c.switch_text, {{"BBS.ADD", "N"}, {"TEXT.TXT", c.expected}}});
    }
    for (const SpliceByteCase& c : SpliceByteCases()) {
        cases.push_back({.program = "VORNAK.COM",
                         .tail = " TEXT.TXT BBS.ADD " + c.switch_text,
                         .files = {{"TEXT.TXT", c.input}, {"BBS.ADD", c.append}}});
        expected.push_back({c.what, {{"BBS.ADD", c.append}, {"TEXT.TXT", c.expected}}});
    }
    // The command tail as DOS hands it over: blanks and tabs separate, and runs of them make no
    // empty arguments. (DOSBox's shell drops other control bytes from a batch file's lines.)
    cases.push_back({.program = "VORNAK.COM",
                     .tail = " \t TEXT.TXT\tBBS.ADD  \t/B\t ",
                     .files = {{"TEXT.TXT", "a\n"}, {"BBS.ADD", "N"}}});
    expected.push_back({"separators", {{"BBS.ADD", "N"}, {"TEXT.TXT", "Na\r\nN"}}});
    std::vector<DosOutcome> outcomes = RunUnderDos(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        ExpectQuietRun(outcomes[i]);
        EXPECT_EQ(outcomes[i].files, expected[i].files);
    }
}

// DOS keeps names in capitals and takes them in any case: an argument in small letters finds
// TEXT.TXT, and the result keeps that name.
TEST(DosConversion, ResultKeepsTheStoredNameWhateverTheArgumentsCase) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::vector<DosCase> cases;
    for (const char* tail : {" text.txt", " Text.Txt"})
        cases.push_back({.program = "VORNAK.COM", .tail = tail, .files = {{"TEXT.TXT", "a\n"}}});
    std::vector<DosOutcome> outcomes = RunUnderDos(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].tail);
        ExpectQuietRun(outcomes[i]);
        EXPECT_EQ(outcomes[i].files, (TreeContents{{"TEXT.TXT", "a\r\n"}}));
    }
}

} // namespace

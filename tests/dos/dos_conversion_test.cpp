// SPDX-License-Identifier: BSD-2-Clause
// vornak on DOS: the conversion table and the splice tables of every host, each case one run
// under DOSBox, all in one DOSBox start per table; and the command tail as DOS hands it over.
#include "dosbox_batch.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(DosConversion, ConvertsTheBytesInPlace) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    ExpectRuns(RunCasesUnderDos, ConversionRuns());
}

TEST(DosSplicing, SwitchesAndBytes) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::vector<ExpectedRun> runs = SpliceSwitchRuns();
    for (ExpectedRun& run : SpliceByteRuns())
        runs.push_back(std::move(run));
    // The command tail as DOS hands it over: blanks and tabs separate, and runs of them make no
    // empty arguments. (DOSBox's shell drops other control bytes from a batch file's lines.) The
    // tail is one argument here, behind the blank that the runner puts in front of it.
    runs.push_back(
        {"separators",
         {Tool::Vornak, {"\t TEXT.TXT\tBBS.ADD  \t/B\t "}, {{"TEXT.TXT", "a\n"}, {"BBS.ADD", "N"}}},
         {{"BBS.ADD", "N"}, {"TEXT.TXT", "Na\r\nN"}}});
    ExpectRuns(RunCasesUnderDos, runs);
}

// DOS keeps names in capitals and takes them in any case: an argument in small letters finds
// TEXT.TXT, and the result keeps that name.
TEST(DosConversion, ResultKeepsTheStoredNameWhateverTheArgumentsCase) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::vector<ExpectedRun> runs;
    for (const char* argument : {"text.txt", "Text.Txt"})
        runs.push_back(
            {argument, {Tool::Vornak, {argument}, {{"TEXT.TXT", "a\n"}}}, {{"TEXT.TXT", "a\r\n"}}});
    ExpectRuns(RunCasesUnderDos, runs);
}

} // namespace

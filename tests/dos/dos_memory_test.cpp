// SPDX-License-Identifier: BSD-2-Clause
// Memory on DOS: each program checks the block DOS gave it before it touches anything. In too
// small a block it writes "Not enough memory" and ends with 8; otherwise it shrinks the block to
// what it needs and keeps its stack inside. Either way DOS's chain of memory control blocks
// comes out of the run as it went in.
#include "dosbox_batch.h"
#include "kit_files.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// What the DOS build measured of a program (cmake/dos-segment-check.cmake), in bytes.
struct ProgramFigures {
    int file = 0, memory = 0, stack = 0;
};

ProgramFigures FiguresOf(const std::string& program) {
    ProgramFigures figures;
    std::string text = ReadFile(std::string(DOS_PROGRAM_DIR) + "/" + program + ".figures");
    std::sscanf(text.c_str(), "%d %d %d", &figures.file, &figures.memory, &figures.stack);
    return figures;
}

// The chain after the run holds the same blocks as before it, and still ends with a last block.
void ExpectChainAsBefore(const MemoryRecord& memory) {
    ASSERT_FALSE(memory.chain_before.empty());
    EXPECT_EQ(memory.chain_before.back().type, 'Z') << DescribeChain(memory.chain_before);
    EXPECT_EQ(DescribeChain(MergedChain(memory.chain_after)),
              DescribeChain(MergedChain(memory.chain_before)));
}

const TreeContents Upload = {{"TEXT.TXT", "one\ntwo\n"}, {"ADD.TXT", "+\n"}};
const TreeContents Described = {{"IN.TXT", "@BEGIN_FILE_ID.DIZ new@END"},
                                {"FILE_ID.DIZ", "old\r\n"}};

TEST(DosMemory, EnoughMemoryIsShrunkToWhatTheProgramNeeds) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    const struct {
        DosCase run;
        TreeContents after;
    } cases[] = {
        {{.program = "VORNAK.COM", .tail = " TEXT.TXT ADD.TXT /B", .files = Upload},
         {{"TEXT.TXT", "+\none\r\ntwo\r\n+\n"}, {"ADD.TXT", "+\n"}}},
        {{.program = "QUIBEN.COM", .tail = " IN.TXT", .files = Described},
         {{"IN.TXT", "@BEGIN_FILE_ID.DIZ new@END"}, {"FILE_ID.DIZ", " new"}}},
        // A failed run, which ends through the runtime error line.
        {{.program = "VORNAK.COM",
          .tail = " TEXT.TXT",
          .files = {{"TEXT.TXT", "a\n"}},
          .directories = {"TEXT.$$$"}},
         {{"TEXT.TXT", "a\n"}, {"TEXT.$$$", "<dir>"}}},
    };
    std::vector<DosCase> runs;
    for (const auto& c : cases)
        runs.push_back(c.run);
    std::vector<DosOutcome> outcomes = RunUnderDos(runs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].program + runs[i].tail);
        ProgramFigures figures = FiguresOf(runs[i].program);
        const MemoryRecord& memory = outcomes[i].screen.memory;
        EXPECT_EQ(outcomes[i].screen.termination, 0);
        EXPECT_EQ(outcomes[i].files, cases[i].after);
        // One resize, to the figure the build printed, before any other work.
        EXPECT_EQ(memory.resizes, 1);
        EXPECT_EQ(memory.resized_to * 16, figures.memory);
        // Half the stack reserve is left for the interrupt handlers that run on it.
        EXPECT_GT(memory.stack_bytes, 0);
        EXPECT_LT(memory.stack_bytes, figures.stack / 2);
        ExpectChainAsBefore(memory);
    }
}

// Each program in a block between its file's size, which DOS needs to load it, and what it needs
// to run: LOADFIX takes the rest of the memory that the harness finds free.
TEST(DosMemory, TooLittleMemoryEndsWith8AndChangesNothing) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    // The free memory that the harness finds, from a run of its own (quiben's usage lines).
    std::vector<DosOutcome> query = RunUnderDos({{.program = "QUIBEN.COM"}});
    ASSERT_TRUE(query[0].screen.present);
    int free_bytes = query[0].screen.memory.free_paragraphs * 16;
    std::vector<DosCase> runs = {
        {.program = "VORNAK.COM", .tail = " TEXT.TXT ADD.TXT /B", .files = Upload},
        {.program = "QUIBEN.COM", .tail = " IN.TXT", .files = Described},
    };
    for (DosCase& run : runs) {
        ProgramFigures figures = FiguresOf(run.program);
        run.loadfix_kb = (free_bytes - (figures.file + figures.memory) / 2) / 1024;
    }
    std::vector<DosOutcome> outcomes = RunUnderDos(runs);
    PredictedScreen refused('.', 0x1E, 2);
    refused.Paint("Not enough memory\r\n", 0x1E);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].program + " under LOADFIX -" + std::to_string(runs[i].loadfix_kb));
        ProgramFigures figures = FiguresOf(runs[i].program);
        const MemoryRecord& memory = outcomes[i].screen.memory;
        // The case is what it claims: the program was loaded (EXEC did not fail), into a block
        // smaller than what it needs.
        EXPECT_LT(memory.free_paragraphs * 16, figures.memory);
        EXPECT_EQ(outcomes[i].screen.termination, 0);
        EXPECT_EQ(outcomes[i].screen.exit_code, 8);
        EXPECT_EQ(ScreenDifferences(outcomes[i].screen, refused), "");
        // Standard output holds only LOADFIX's own lines.
        EXPECT_EQ(outcomes[i].output.find("Runtime error"), std::string::npos)
            << outcomes[i].output;
        EXPECT_EQ(outcomes[i].files, runs[i].files);
        EXPECT_EQ(memory.resizes, 0);
        ExpectChainAsBefore(memory);
    }
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// Faults the machine cannot make on demand, injected by the test builds of the programs through
// the host layer's file table: every read, write, close and sync of a small run fails in turn.

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace {

using Files = std::map<std::string, std::string>;

// A small run of one program: the files it starts with and its arguments.
struct SmallRun {
    const char* label;
    bool extractor;
    std::vector<std::string> arguments;
    Files files;
    // What a failure after the result took its place leaves: the result, whole (the extractor
    // still closes its input then).
    Files result = {};
};

std::string FillerWithoutMarkers(std::size_t size) {
    std::string text = LineFeedText(size, 7);
    std::replace(text.begin(), text.end(), '@', '#');
    return text;
}

// Little-endian UTF-16 behind its mark: the lines of LineFeedText, widened to units.
std::string Utf16Text(std::size_t units) {
    std::string text = "\xFF\xFE";
    for (char byte : LineFeedText(units))
        text += std::string{byte, '\0'};
    return text;
}

const SmallRun Runs[] = {
    {.label = "Conversion",
     .extractor = false,
     .arguments = {"TEXT.TXT"},
     .files = {{"TEXT.TXT", LineFeedText(700)}}},
    // Several reads and writes of whole blocks: the first read, the blocks between and the end.
    {.label = "ConversionAcrossBlocks",
     .extractor = false,
     .arguments = {"TEXT.TXT"},
     .files = {{"TEXT.TXT", LineFeedText(70000)}}},
    {.label = "Utf16Conversion",
     .extractor = false,
     .arguments = {"TEXT.TXT"},
     .files = {{"TEXT.TXT", Utf16Text(900)}}},
    {.label = "SplicedOnBothSides",
     .extractor = false,
     .arguments = {"TEXT.TXT", "ADD.TXT", "/B"},
     .files = {{"TEXT.TXT", LineFeedText(500)}, {"ADD.TXT", std::string(200, '-') + "\nnotice\n"}}},
    // The description lies past the first 30000-byte read of the input.
    {.label = "Extraction",
     .extractor = true,
     .arguments = {"UPLOAD.TXT"},
     .files = {{"UPLOAD.TXT", FillerWithoutMarkers(45000) + "@BEGIN_FILE_ID.DIZ\n" +
                                  LineFeedText(600, 3) + "@END\n" + FillerWithoutMarkers(20000)}},
     .result = {{"FILE_ID.DIZ", WithCrLfLineEnds("\n" + LineFeedText(600, 3))}}},
};

struct Fault {
    const char* kind;
    const char* action;
    int number; // what the run must end with
};

const Fault Faults[] = {
    {"read", "EIO", 161},     {"write", "EIO", 160},    {"write", "short", 101},
    {"write", "ENOSPC", 101}, {"write", "EDQUOT", 101}, {"write", "EFBIG", 101},
    {"close", "EIO", 160},    {"sync", "EIO", 160},     {"sync", "ENOSPC", 101},
};

const std::string& ProgramOf(const SmallRun& run) {
    return run.extractor ? QuibenFaultyPath : VornakFaultyPath;
}

ProgramResult RunSmall(const SmallRun& run, const ScratchDirectory& scratch,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
    for (const auto& [name, bytes] : run.files)
        WriteFile(scratch / name, bytes);
    LaunchOptions options = In(scratch.path());
    options.environment = environment;
    return RunProgram(ProgramOf(run), run.arguments, options);
}

// The user's files as they were, and nothing beside them but a whole result: a failed run
// removes its own file.
void ExpectFilesKept(const SmallRun& run, const ScratchDirectory& scratch) {
    for (const auto& [name, bytes] : run.files)
        EXPECT_EQ(ReadFile(scratch / name), bytes) << name;
    for (const std::string& name : scratch.Entries()) {
        if (run.files.contains(name))
            continue;
        auto result = run.result.find(name);
        if (result == run.result.end()) {
            ADD_FAILURE() << "left behind: " << name;
            continue;
        }
        EXPECT_EQ(ReadFile(scratch / name), result->second) << name;
    }
}

void PrintTo(const SmallRun& run, std::ostream* out) {
    *out << run.label;
}

class SmallRuns : public testing::TestWithParam<SmallRun> {};

TEST_P(SmallRuns, EveryTransferFailingInTurnKeepsTheInput) {
    const SmallRun& run = GetParam();
    std::map<std::string, int> calls;
    {
        ScratchDirectory scratch;
        ProgramResult clean = RunSmall(run, scratch, {{"HOST_FAULT_LOG", scratch / "calls.log"}});
        calls = CountCalls(scratch / "calls.log");
        ASSERT_EQ(clean.status, 0) << clean.output << clean.console;
        ASSERT_EQ(clean.output, "");
        ASSERT_GE(calls["read"], 2);
        ASSERT_GE(calls["write"], 2);
    }
    int injected = 0;
    for (const Fault& fault : Faults) {
        for (int occurrence = 1; occurrence <= calls[fault.kind]; ++occurrence) {
            std::string plan =
                std::string(fault.kind) + ":" + std::to_string(occurrence) + ":" + fault.action;
            SCOPED_TRACE(plan);
            ScratchDirectory scratch;
            ProgramResult result = RunSmall(run, scratch, {{"HOST_FAULT", plan}});
            ++injected;
            EXPECT_EQ(result.status, fault.number);
            EXPECT_TRUE(IsRuntimeErrorLine(result.output, fault.number)) << result.output;
            EXPECT_EQ(result.console, "");
            ExpectFilesKept(run, scratch);
        }
    }
    std::cout << run.label << ": " << injected << " faults injected (" << calls["read"]
              << " reads, " << calls["write"] << " writes, " << calls["close"] << " closes, "
              << calls["sync"] << " syncs)\n";
    RecordProperty("faults_injected", injected);
}

INSTANTIATE_TEST_SUITE_P(Programs, SmallRuns, testing::ValuesIn(Runs),
                         [](const auto& info) { return std::string(info.param.label); });

// A UTF-16 text fails where a text of bytes does: the same step reports the same line, the same
// check site in it.
TEST(InjectedFaults, Utf16TextFailsAtTheChecksOfBytes) {
    const std::string texts[] = {LineFeedText(70000), Utf16Text(35000)};
    const Fault faults[] = {{"read", "1:EIO", 161},
                            {"read", "2:EIO", 161},
                            {"write", "1:ENOSPC", 101},
                            {"write", "2:EIO", 160}};
    for (const Fault& fault : faults) {
        const std::string plan = std::string(fault.kind) + ":" + fault.action;
        SCOPED_TRACE(plan);
        std::string lines[2];
        for (int i = 0; i < 2; ++i) {
            ScratchDirectory scratch;
            WriteFile(scratch / "TEXT.TXT", texts[i]);
            LaunchOptions options = In(scratch.path());
            options.environment = {{"HOST_FAULT", plan}};
            lines[i] = RunProgram(VornakFaultyPath, {"TEXT.TXT"}, options).output;
            EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), texts[i]);
        }
        EXPECT_TRUE(IsRuntimeErrorLine(lines[0], fault.number)) << lines[0];
        EXPECT_EQ(lines[1], lines[0]);
    }
}

// The result takes the input's name only while it still leads to the file that was read: here
// another file took the input's place just before the rename. That file stays, the run ends with
// 005, and no working file stays behind.
TEST(InjectedFaults, FileThatTookTheInputsNameMeanwhileIsKept) {
    ScratchDirectory scratch;
    const std::string input = LineFeedText(700);
    WriteFile(scratch / "TEXT.TXT", input);
    LaunchOptions options = In(scratch.path());
    options.environment = {{"HOST_FAULT", "rename:1:plant"}};

    ProgramResult run = RunProgram(VornakFaultyPath, {"TEXT.TXT"}, options);

    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output;
    EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), "planted during the run\n");
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>({"TEXT.TXT"}));
}

// A break that arrives while a failing operation is under way: the run ends as a break, the
// failure's line is not shown.
struct BrokenFailure {
    const char* label;
    int run; // index into Runs
    const char* plan;
};

void PrintTo(const BrokenFailure& failure, std::ostream* out) {
    *out << failure.plan;
}

class BreakDuringFailure : public testing::TestWithParam<BrokenFailure> {};

TEST_P(BreakDuringFailure, BreakReplacesTheErrorLineAndStatus) {
    const BrokenFailure& failure = GetParam();
    const SmallRun& run = Runs[failure.run];
    ScratchDirectory scratch;

    ProgramResult result = RunSmall(run, scratch, {{"HOST_FAULT", failure.plan}});

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, "^C\r\n");
    EXPECT_EQ(result.output, "");
    ExpectFilesKept(run, scratch);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BreakDuringFailure,
    testing::Values(
        BrokenFailure{.label = "ReadOfTheInput", .run = 1, .plan = "read:3:EIO+break"},
        BrokenFailure{.label = "ShortWrite", .run = 0, .plan = "write:2:short+break"},
        BrokenFailure{.label = "SyncOfTheWorkingFile", .run = 0, .plan = "sync:1:EIO+break"},
        BrokenFailure{.label = "CloseOfTheWorkingFile", .run = 0, .plan = "close:2:EIO+break"},
        BrokenFailure{.label = "ReadOfTheAppendFile", .run = 2, .plan = "read:1:EIO+break"},
        BrokenFailure{.label = "CreateOfTheDescription", .run = 3, .plan = "create:1:EACCES+break"},
        BrokenFailure{.label = "WriteOfTheDescription", .run = 3, .plan = "write:2:ENOSPC+break"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

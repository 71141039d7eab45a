// SPDX-License-Identifier: BSD-2-Clause
// Runs cut short from outside: SIGKILL at any moment of a conversion, and the break key (SIGINT),
// which lets the run finish its file work before it ends with "^C".

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"
#include "whole_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Entries = std::vector<std::string>;

TEST(KilledAtAnyMoment, LargeConversionKilledAtFortyPoints) {
    ScratchDirectory scratch;
    const std::string input = LineFeedText(32 << 20);
    const std::string result = ConvertedText(input);

    Clock::duration duration{};
    ASSERT_TRUE(CleanConversionTime(scratch, input, result, 5, &duration));

    constexpr int Points = 40;
    int killed_while_running = 0;
    int whole[2] = {};
    for (int point = 0; point < Points; ++point) {
        const auto delay = duration * (2 * point + 1) / (2 * Points);
        SCOPED_TRACE(
            "kill after " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
            " us");
        unlink((scratch / "TEXT.$$$").c_str());
        WriteFile(scratch / "TEXT.TXT", input);

        const Clock::time_point start = Clock::now();
        RunningProgram running(VornakPath, {"TEXT.TXT"}, In(scratch.path()));
        std::this_thread::sleep_until(start + delay);
        running.Signal(SIGKILL);
        ProgramResult run = running.Wait();
        Whole where{};
        ASSERT_TRUE(TextIsWhole(scratch, input, result, &where));
        ++whole[static_cast<int>(where)];
        if (run.status == 128 + SIGKILL) {
            ++killed_while_running;
        } else {
            // The kill came after the run's end, which left the result.
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(where, Whole::Converted);
        }
    }
    std::cout << Points << " kill points over "
              << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()
              << " ms: " << killed_while_running << " killed the run; input kept " << whole[0]
              << ", converted " << whole[1] << "\n";
    // How many kills landed during the run depends on the machine's load, and is only counted;
    // what each kill left is checked at every point.
    RecordProperty("kill_points", Points);
    RecordProperty("killed_while_running", killed_while_running);
    RecordProperty("input_kept", whole[static_cast<int>(Whole::InputKept)]);
    RecordProperty("converted", whole[static_cast<int>(Whole::Converted)]);
}

// The same at every host call of a small run, just before it and just after it, which reaches the
// moments around the rename that timing alone rarely hits.
TEST(KilledAtAnyMoment, SmallRunsKilledAroundEveryHostCall) {
    const std::string text = LineFeedText(700);
    const std::string notice = std::string(100, '=') + "\nnotice\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string result;
    };
    const Case cases[] = {
        {{"TEXT.TXT"}, ConvertedText(text)},
        {{"TEXT.TXT", "ADD.TXT", "/B"}, notice + ConvertedText(text) + notice},
    };
    int points = 0;
    int whole[2] = {};
    for (const Case& run : cases) {
        std::map<std::string, int> calls;
        {
            ScratchDirectory scratch;
            WriteFile(scratch / "TEXT.TXT", text);
            WriteFile(scratch / "ADD.TXT", notice);
            LaunchOptions options = In(scratch.path());
            options.environment = {{"HOST_FAULT_LOG", scratch / "calls.log"}};
            ASSERT_EQ(RunProgram(VornakFaultyPath, run.arguments, options).status, 0);
            ASSERT_EQ(ReadFile(scratch / "TEXT.TXT"), run.result);
            calls = CountCalls(scratch / "calls.log");
            ASSERT_EQ(calls["rename"], 1);
        }
        for (const auto& [kind, count] : calls) {
            for (int occurrence = 1; occurrence <= count; ++occurrence) {
                for (const char* moment : {"kill", "killafter"}) {
                    const std::string plan = kind + ":" + std::to_string(occurrence) + ":" + moment;
                    SCOPED_TRACE(plan + " with " + std::to_string(run.arguments.size()) +
                                 " arguments");
                    ScratchDirectory scratch;
                    WriteFile(scratch / "TEXT.TXT", text);
                    WriteFile(scratch / "ADD.TXT", notice);
                    LaunchOptions options = In(scratch.path());
                    options.environment = {{"HOST_FAULT", plan}};
                    ProgramResult result = RunProgram(VornakFaultyPath, run.arguments, options);
                    ++points;
                    EXPECT_EQ(result.status, 128 + SIGKILL);
                    EXPECT_EQ(ReadFile(scratch / "ADD.TXT"), notice);
                    Whole where{};
                    EXPECT_TRUE(TextIsWhole(scratch, text, run.result, &where));
                    ++whole[static_cast<int>(where)];
                }
            }
        }
    }
    std::cout << points << " kill points at host calls: input kept " << whole[0] << ", converted "
              << whole[1] << "\n";
    RecordProperty("kill_points", points);
    EXPECT_GT(whole[static_cast<int>(Whole::Converted)], 0) << "no kill landed after the rename";
}

TEST(BreakKey, SignalDuringALongConversionLetsItFinish) {
    ScratchDirectory scratch;
    const std::string input = LineFeedText(32 << 20);
    // The run is signalled once its working file has grown, so the handler is in place and most
    // of the work is still ahead. A run that ended before the signal reached it is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        WriteFile(scratch / "TEXT.TXT", input);
        RunningProgram running(VornakPath, {"TEXT.TXT"}, In(scratch.path()));
        struct stat status;
        while (!running.Ended() &&
               (stat((scratch / "TEXT.$$$").c_str(), &status) != 0 || status.st_size == 0))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        running.Signal(SIGINT);
        ProgramResult run = running.Wait();
        if (run.status == 0)
            continue;
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, "^C\r\n");
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(scratch.Entries(), Entries({"TEXT.TXT"}));
        EXPECT_TRUE(ReadFile(scratch / "TEXT.TXT") == ConvertedText(input))
            << "the result is not the complete conversion";
        return;
    }
    GTEST_SKIP() << "the conversion ended before the signal reached it, three times";
}

// The break raised at one step of the file work, through the test builds: whatever the step, the
// run completes it all, then ends as a break.
struct BreakPoint {
    const char* label;
    bool extractor;
    const char* plan;
};

void PrintTo(const BreakPoint& point, std::ostream* out) {
    *out << point.plan;
}

class BreakAtEveryStep : public testing::TestWithParam<BreakPoint> {};

TEST_P(BreakAtEveryStep, WorkIsCompleteThenTheRunEndsAsABreak) {
    const BreakPoint& point = GetParam();
    ScratchDirectory scratch;
    // Long enough for several block-sized reads and writes of the conversion.
    const std::string text = LineFeedText(80000);
    const std::string input =
        point.extractor ? "notes\n@BEGIN_FILE_ID.DIZ\n" + text + "@END\n" : text;
    WriteFile(scratch / "TEXT.TXT", input);
    LaunchOptions options = In(scratch.path());
    options.environment = {{"HOST_FAULT", point.plan}};

    ProgramResult run =
        RunProgram(point.extractor ? QuibenFaultyPath : VornakFaultyPath, {"TEXT.TXT"}, options);

    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "^C\r\n");
    EXPECT_EQ(run.output, "");
    if (point.extractor) {
        EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), input);
        EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), "\r\n" + ConvertedText(text));
    } else {
        EXPECT_EQ(scratch.Entries(), Entries({"TEXT.TXT"}));
        EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), ConvertedText(input));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BreakAtEveryStep,
    testing::Values(
        BreakPoint{.label = "Probe", .extractor = false, .plan = "probe:1:break"},
        BreakPoint{.label = "Create", .extractor = false, .plan = "create:1:break"},
        BreakPoint{.label = "Read", .extractor = false, .plan = "read:5:break"},
        BreakPoint{.label = "Write", .extractor = false, .plan = "write:3:break"},
        BreakPoint{.label = "Sync", .extractor = false, .plan = "sync:1:break"},
        BreakPoint{.label = "Rename", .extractor = false, .plan = "rename:1:break"},
        BreakPoint{.label = "ExtractorRead", .extractor = true, .plan = "read:1:break"},
        BreakPoint{.label = "ExtractorWrite", .extractor = true, .plan = "write:2:break"},
        BreakPoint{.label = "ExtractorClose", .extractor = true, .plan = "close:1:break"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

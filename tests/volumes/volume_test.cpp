// SPDX-License-Identifier: BSD-2-Clause
// What the volume under a run changes and what it must not: a volume that folds letter case must
// not change a name, a full one and a kill at any moment must not lose a text. The file-system
// stage (tests/volume-stage) runs these on each volume it makes; elsewhere they run where the
// scratch directory lies, as far as it lets them.

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"
#include "volume_features.h"
#include "whole_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string Begin = "@BEGIN_FILE_ID.DIZ";

// A directory of the scratch one that finds names whatever their letter case: the scratch
// directory itself on a volume that folds case, else a new directory told to fold it (ext4 and
// tmpfs with case folding). Empty, with the reason in *why_not, where neither is to be had.
std::string FoldingDirectory(const ScratchDirectory& scratch, std::string* why_not) {
    if (VolumeFoldsCase(scratch.path()))
        return scratch.path();
    const std::string directory = scratch / "folding";
    if (mkdir(directory.c_str(), 0755) != 0) {
        *why_not = std::string("cannot make a directory: ") + std::strerror(errno);
        return "";
    }
    const int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    int error = 0;
    if (handle < 0 || ioctl(handle, FS_IOC_GETFLAGS, &flags) != 0)
        error = errno;
    flags |= FS_CASEFOLD_FL;
    if (error == 0 && ioctl(handle, FS_IOC_SETFLAGS, &flags) != 0)
        error = errno;
    if (handle >= 0)
        close(handle);
    if (error == 0 && VolumeFoldsCase(directory))
        return directory;
    *why_not = std::string("the volume tells letter cases apart, and cannot make a directory "
                           "that folds them (") +
               (error != 0 ? std::strerror(error) : "the flag took no effect") + ")";
    return "";
}

struct StoredNameCase {
    const char* label;
    bool extractor;
    TreeContents before;                // the files as the directory stores them
    std::vector<std::string> arguments; // the names as the user typed them
    TreeContents after;
};

// A run given a name in another letter case than its entry's changes the entry's bytes, never its
// name: the result of a conversion and a replaced FILE_ID.DIZ keep the spelling they had.
TEST(StoredNames, ResultKeepsTheEntrysSpellingWhateverTheArgumentsCase) {
    ScratchDirectory scratch;
    std::string why_not;
    const std::string folding = FoldingDirectory(scratch, &why_not);
    if (folding.empty())
        GTEST_SKIP() << why_not;
    const std::string text = "one\ntwo\n";
    const std::string converted = ConvertedText(text);
    const std::string upload = "intro\n" + Begin + "a tool\n@END";
    const StoredNameCase cases[] = {
        {"argument in capitals", false, {{"n2.txt", text}}, {"N2.TXT"}, {{"n2.txt", converted}}},
        {"argument in small letters",
         false,
         {{"N2.TXT", text}},
         {"n2.txt"},
         {{"N2.TXT", converted}}},
        {"mixed spellings",
         false,
         {{"ReadMe.Txt", text}},
         {"rEADmE.tXT"},
         {{"ReadMe.Txt", converted}}},
        {"in a directory typed in another case",
         false,
         {{"sub/Notes.txt", text}},
         {"SUB/NOTES.TXT"},
         {{"sub", "<dir>"}, {"sub/Notes.txt", converted}}},
        {"spliced",
         false,
         {{"up.txt", text}, {"bbs.add", "N"}},
         {"UP.TXT", "BBS.ADD", "/B"},
         {{"up.txt", "N" + converted + "N"}, {"bbs.add", "N"}}},
        {"the name typed as stored",
         false,
         {{"Same.txt", text}},
         {"Same.txt"},
         {{"Same.txt", converted}}},
        {"a description stored in small letters",
         true,
         {{"upload.txt", upload}, {"file_id.diz", "old\r\n"}},
         {"UPLOAD.TXT"},
         {{"upload.txt", upload}, {"file_id.diz", "a tool\r\n"}}},
    };
    for (const StoredNameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string directory = folding + "/" + std::to_string(&c - cases);
        ASSERT_EQ(mkdir(directory.c_str(), 0755), 0) << std::strerror(errno);
        MakeTree(directory, c.before);

        ProgramResult run =
            RunProgram(c.extractor ? QuibenPath : VornakPath, c.arguments, In(directory));

        EXPECT_EQ(run.status, 0) << run.output << run.console;
        EXPECT_EQ(ContentsOfTree(directory), AsListed(c.after));
    }
}

// Where letter case tells names apart, the other spelling of the argument is another file: the
// run converts the file it was given and leaves the other alone, under the names both had.
TEST(StoredNames, OtherSpellingIsAnotherFileWhereCaseTellsNamesApart) {
    ScratchDirectory scratch;
    if (VolumeFoldsCase(scratch.path()))
        GTEST_SKIP() << "the volume folds letter case: the two spellings are one name";
    const TreeContents before = {{"N2.TXT", "upper\n"}, {"n2.txt", "lower\n"}};
    for (const char* argument : {"N2.TXT", "n2.txt"}) {
        SCOPED_TRACE(argument);
        MakeTree(scratch.path(), before);
        TreeContents after = before;
        after[argument] = ConvertedText(before.at(argument));

        ProgramResult run = RunProgram(VornakPath, {argument}, In(scratch));

        EXPECT_EQ(run.status, 0) << run.output << run.console;
        EXPECT_EQ(ContentsOfTree(scratch.path()), after);
    }
}

// The volume filled to the brim: a run that cannot write its text stops with the failure's
// number, and the input, an older FILE_ID.DIZ and the directory are as they were. A run that
// still found room leaves its result whole. Only on the stage's own small volumes: filling the
// build machine's disk would stall every other user of it.
TEST(FullVolume, NothingIsLostWhenTheVolumeIsFull) {
    if (!TestScratchRoot())
        GTEST_SKIP() << "it fills the volume it runs on: only on the file-system stage's volumes";
    ScratchDirectory scratch;
    struct statvfs volume;
    ASSERT_EQ(statvfs(scratch.path().c_str(), &volume), 0);
    if (static_cast<unsigned long long>(volume.f_blocks) * volume.f_frsize > (1ull << 30))
        GTEST_SKIP() << "the volume is larger than 1 GiB, too large to fill";
    const std::string text = LineFeedText(256 << 10);
    const std::string upload = "intro\n" + Begin + LineFeedText(64 << 10, 5) + "@END";
    const TreeContents inputs = {
        {"TEXT.TXT", text}, {"UPLOAD.TXT", upload}, {"FILE_ID.DIZ", "the old description\r\n"}};
    MakeTree(scratch.path(), inputs);

    // How the volume lists names is learnt in a directory of its own, while there is room.
    (void)WhyVolumeLacks(VolumeFeature::NamesListedAsCreated);
    // Large writes first, then ever smaller ones, until not one byte more fits.
    const int filler = open((scratch / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(1 << 20, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (write(filler, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    fsync(filler);
    close(filler);

    struct Run {
        const std::string* program;
        const char* argument;
        std::string result_name;
        std::string result;
    } const runs[] = {
        {&VornakPath, "TEXT.TXT", "TEXT.TXT", ConvertedText(text)},
        {&QuibenPath, "UPLOAD.TXT", "FILE_ID.DIZ", ConvertedText(LineFeedText(64 << 10, 5))}};
    TreeContents expected = inputs;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.argument);
        ProgramResult run = RunProgram(*r.program, {r.argument}, In(scratch));
        std::cout << r.argument << " on the full volume: status " << run.status << "\n";
        if (run.status == 0)
            expected[r.result_name] = r.result;
        else
            EXPECT_TRUE(IsRuntimeErrorLine(run.output, run.status)) << run.output << run.console;
        // By name and size: the texts are too long to show whole.
        std::vector<std::string> names = {"filler"};
        for (const auto& [name, bytes] : expected) {
            names.push_back(name);
            const std::string now = ReadFile(scratch / name);
            EXPECT_TRUE(now == bytes) << name << " holds " << now.size() << " bytes, not the "
                                      << bytes.size() << " expected";
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(scratch.Entries(), AsListed(names));
    }
}

using Clock = std::chrono::steady_clock;

// SIGKILL at a random moment of each of 100 conversions: whenever the run ends, the name leads to
// the old text or to the converted one, whole. The moments spread over a clean run's time and a
// little past it; the seed is printed, for a failure to be run again.
TEST(KilledAtAnyMoment, HundredRunsKilledAtRandomMoments) {
    ScratchDirectory scratch;
    const std::string input = LineFeedText(512 << 10);
    const std::string result = ConvertedText(input);
    Clock::duration median{};
    ASSERT_TRUE(CleanConversionTime(scratch, input, result, 3, &median));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(median) * 5 / 4;

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, span.count());
    int killed = 0;
    int whole[2] = {};
    for (int run = 0; run < 100; ++run) {
        const std::chrono::microseconds delay(moment(random));
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " +
                     std::to_string(delay.count()) + " us");
        unlink((scratch / "TEXT.$$$").c_str());
        WriteFile(scratch / "TEXT.TXT", input);
        const Clock::time_point start = Clock::now();
        RunningProgram running(VornakPath, {"TEXT.TXT"}, In(scratch));
        std::this_thread::sleep_until(start + delay);
        running.Signal(SIGKILL);
        const ProgramResult ended = running.Wait();
        Whole where{};
        ASSERT_TRUE(TextIsWhole(scratch, input, result, &where));
        ++whole[static_cast<int>(where)];
        if (ended.status == 128 + SIGKILL)
            ++killed;
        else
            EXPECT_EQ(ended.status, 0) << ended.output;
    }
    std::cout << "100 kills over " << span.count() / 1000 << " ms: " << killed
              << " killed the run; input kept " << whole[0] << ", converted " << whole[1] << "\n";
    RecordProperty("killed_while_running", killed);
}

} // namespace

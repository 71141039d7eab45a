// SPDX-License-Identifier: BSD-2-Clause
// Faults the machine makes for real: full and read-only file systems, names the host refuses,
// denials for an unprivileged user, an input that cannot be deleted, links planted where the run
// creates its files. Whatever fails, the user's input stays as it was.

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

const std::string DescriptionName = "FILE_ID.DIZ";

std::string WithDescription(const std::string& description) {
    return "Upload notes\n@BEGIN_FILE_ID.DIZ\n" + description + "@END\nmore text\n";
}

TEST(FullDisk, WorkingFileFillsTheDiskAndTheInputIsKept) {
    ScratchDirectory scratch;
    SmallFileSystem disk(scratch / "disk", "size=64k");
    REQUIRE_MOUNTED(disk);
    // The input takes most of the space, so its converted copy cannot fit beside it.
    const std::string input = LineFeedText(40 * 1024);
    WriteFile(scratch / "disk/TEXT.TXT", input);

    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch / "disk"));

    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 101)) << run.output;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(ReadFile(scratch / "disk/TEXT.TXT"), input);
    // The failed run removed its working file, and with it the space it took.
    EXPECT_EQ(SnapshotTree(scratch / "disk").size(), 1u);
}

TEST(FullDisk, DescriptionFileFillsTheDiskAndTheInputIsKept) {
    ScratchDirectory scratch;
    SmallFileSystem disk(scratch / "disk", "size=16k");
    REQUIRE_MOUNTED(disk);
    const std::string input = WithDescription(LineFeedText(40 * 1024));
    WriteFile(scratch / "UPLOAD.TXT", input);
    WriteFile(scratch / "disk/FILE_ID.DIZ", "the old description\r\n");

    ProgramResult run = RunProgram(QuibenPath, {scratch / "UPLOAD.TXT"}, In(scratch / "disk"));

    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 101)) << run.output;
    EXPECT_EQ(ReadFile(scratch / "UPLOAD.TXT"), input);
    // The old description stays whole, and nothing of the new one is left.
    EXPECT_EQ(ReadFile(scratch / "disk/FILE_ID.DIZ"), "the old description\r\n");
    EXPECT_EQ(SnapshotTree(scratch / "disk").size(), 1u);
}

TEST(FullDisk, NoEntryLeftForTheWorkingFile) {
    ScratchDirectory scratch;
    // One inode for the root, one for the input: creating the working file finds none free,
    // which is no short write but an open that fails (the general failure).
    SmallFileSystem disk(scratch / "disk", "size=64k,nr_inodes=2");
    REQUIRE_MOUNTED(disk);
    const std::string input = LineFeedText(1000);
    WriteFile(scratch / "disk/TEXT.TXT", input);

    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch / "disk"));

    EXPECT_EQ(run.status, 162);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 162)) << run.output;
    EXPECT_EQ(ReadFile(scratch / "disk/TEXT.TXT"), input);
}

TEST(ReadOnlyFileSystem, InputThereIsNotFoundAndKept) {
    ScratchDirectory scratch;
    SmallFileSystem disk(scratch / "disk", "size=64k");
    REQUIRE_MOUNTED(disk);
    WriteFile(scratch / "disk/TEXT.TXT", LineFeedText(1000));
    ASSERT_TRUE(disk.RemountReadOnly()) << "cannot remount read-only";
    const TreeSnapshot before = SnapshotTree(scratch.path());

    // The probe opens for reading and writing, which a read-only file system refuses.
    ProgramResult vornak = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch / "disk"));
    ProgramResult quiben = RunProgram(QuibenPath, {"TEXT.TXT"}, In(scratch / "disk"));

    EXPECT_EQ(vornak.status, 0);
    EXPECT_EQ(vornak.console, "\r\nFile not found: TEXT.TXT\r\n");
    EXPECT_EQ(quiben.status, 0);
    EXPECT_EQ(quiben.console, "File not found TEXT.TXT\r\n");
    EXPECT_EQ(vornak.output + quiben.output, "");
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
}

TEST(ReadOnlyFileSystem, DescriptionFileCannotBeCreated) {
    ScratchDirectory scratch;
    SmallFileSystem disk(scratch / "disk", "size=64k");
    REQUIRE_MOUNTED(disk);
    ASSERT_TRUE(disk.RemountReadOnly()) << "cannot remount read-only";
    const std::string input = WithDescription("A fine tool\n");
    WriteFile(scratch / "UPLOAD.TXT", input);

    ProgramResult run = RunProgram(QuibenPath, {scratch / "UPLOAD.TXT"}, In(scratch / "disk"));

    EXPECT_EQ(run.status, 150);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 150)) << run.output;
    EXPECT_EQ(ReadFile(scratch / "UPLOAD.TXT"), input);
    EXPECT_EQ(SnapshotTree(scratch / "disk"), TreeSnapshot{});
}

TEST(HostNames, WorkingNameLongerThanTheHostTakes) {
    ScratchDirectory scratch;
    // 255 bytes is the longest name the host takes; its working name has 257.
    const std::string name = std::string(253, 'n') + ".x";
    const std::string input = LineFeedText(1000);
    WriteFile(scratch / name, input);

    ProgramResult run = RunProgram(VornakPath, {name}, In(scratch.path()));

    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 3)) << run.output;
    EXPECT_EQ(scratch.Entries(), Entries({name}));
    EXPECT_EQ(ReadFile(scratch / name), input);
}

TEST(HostNames, CurrentDirectoryRemovedUnderTheExtractor) {
    ScratchDirectory scratch;
    const std::string input = WithDescription("A fine tool\n");
    WriteFile(scratch / "UPLOAD.TXT", input);
    mkdir((scratch / "gone").c_str(), 0777);
    const std::string gone = scratch / "gone";

    LaunchOptions options = In(gone);
    options.in_child = [&] { rmdir(gone.c_str()); };
    ProgramResult run = RunProgram(QuibenPath, {scratch / "UPLOAD.TXT"}, options);

    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 2)) << run.output;
    EXPECT_EQ(ReadFile(scratch / "UPLOAD.TXT"), input);
}

TEST(Denials, ReadOnlyWorkingFileStopsTheRun) {
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    const std::string input = LineFeedText(1000);
    WriteFile(scratch / "TEXT.TXT", input);
    chmod((scratch / "TEXT.TXT").c_str(), 0666);
    WriteFile(scratch / "TEXT.$$$", "an older working file\n");
    chmod((scratch / "TEXT.$$$").c_str(), 0444);
    const TreeSnapshot before = SnapshotTree(scratch.path());

    ProgramResult run =
        RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch.path(), RunAs::Unprivileged));

    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output;
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
}

TEST(Denials, ReadOnlyDescriptionFileStopsTheRun) {
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    WriteFile(scratch / "UPLOAD.TXT", WithDescription("A fine tool\n"));
    chmod((scratch / "UPLOAD.TXT").c_str(), 0666); // the probe wants to write it too
    WriteFile(scratch / DescriptionName, "the old description\r\n");
    chmod((scratch / DescriptionName).c_str(), 0444);
    const TreeSnapshot before = SnapshotTree(scratch.path());

    ProgramResult run =
        RunProgram(QuibenPath, {"UPLOAD.TXT"}, In(scratch.path(), RunAs::Unprivileged));

    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output;
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
}

TEST(Denials, UndeletableInputStaysAndTheWorkingFileGoes) {
    REQUIRE_ROOT("giving the input to a third user");
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    // A sticky world-writable directory of root's: the unprivileged run may create its working
    // file there but not delete the input, which belongs to a third user though anyone may write
    // it.
    const std::string shared = scratch / "shared";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 01777);
    const std::string input = LineFeedText(1000);
    WriteFile(shared + "/TEXT.TXT", input);
    chmod((shared + "/TEXT.TXT").c_str(), 0666);
    ASSERT_EQ(chown((shared + "/TEXT.TXT").c_str(), 4242, 4242), 0);

    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, In(shared, RunAs::Unprivileged));

    // The rename over the input is refused as its delete would be: the input stays, and the
    // failed run takes its working file away.
    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output;
    EXPECT_EQ(ReadFile(shared + "/TEXT.TXT"), input);
    EXPECT_FALSE(PathExists(shared + "/TEXT.$$$"));
}

// Something planted where a program creates its file: a link pointing elsewhere, or a FIFO that
// would stall the run or hand its text to whoever reads it. What was planted, and what it points
// at, stay as they were, whoever runs the program.
enum class Plant { LinkToAFile, DanglingLink, Fifo, FifoWithAReader };

struct Planted {
    const char* label;
    bool extractor;
    Plant plant;
};

// Test names show the label alone.
void PrintTo(const Planted& planted, std::ostream* out) {
    *out << planted.label;
}

class PlantedAtTheCreatedName : public testing::TestWithParam<Planted> {};

TEST_P(PlantedAtTheCreatedName, NothingElseIsTouched) {
    const Planted& planted = GetParam();
    ScratchDirectory scratch;
    const std::string work = scratch / "work";
    const std::string elsewhere = scratch / "elsewhere";
    mkdir(work.c_str(), 0777);
    mkdir(elsewhere.c_str(), 0777);
    const std::string input_name = planted.extractor ? "UPLOAD.TXT" : "TEXT.TXT";
    const std::string input =
        planted.extractor ? WithDescription("A fine tool\n") : LineFeedText(1000);
    WriteFile(work + "/" + input_name, input);
    const std::string plant_name = work + "/" + (planted.extractor ? DescriptionName : "TEXT.$$$");
    const std::string target = elsewhere + "/precious";
    if (planted.plant == Plant::LinkToAFile)
        WriteFile(target, "precious bytes of another file\n");
    if (planted.plant == Plant::LinkToAFile || planted.plant == Plant::DanglingLink)
        ASSERT_EQ(symlink(target.c_str(), plant_name.c_str()), 0);
    else
        ASSERT_EQ(mkfifo(plant_name.c_str(), 0622), 0);
    int reader = -1;
    if (planted.plant == Plant::FifoWithAReader) {
        reader = open(plant_name.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }
    const TreeSnapshot before = SnapshotTree(scratch.path());

    RunningProgram running(planted.extractor ? QuibenPath : VornakPath, {input_name}, In(work));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running.Ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(running.Ended()) << "the run stalled on what was planted";
    ProgramResult run = running.Wait();

    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output;
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
    if (reader >= 0) {
        char byte;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the text went into the FIFO";
        close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedAtTheCreatedName,
    testing::Values(
        Planted{.label = "WorkingFileLinkToAFile", .extractor = false, .plant = Plant::LinkToAFile},
        Planted{
            .label = "WorkingFileDanglingLink", .extractor = false, .plant = Plant::DanglingLink},
        Planted{.label = "WorkingFileFifo", .extractor = false, .plant = Plant::Fifo},
        Planted{.label = "WorkingFileFifoWithAReader",
                .extractor = false,
                .plant = Plant::FifoWithAReader},
        Planted{.label = "DescriptionLinkToAFile", .extractor = true, .plant = Plant::LinkToAFile},
        Planted{
            .label = "DescriptionDanglingLink", .extractor = true, .plant = Plant::DanglingLink},
        Planted{.label = "DescriptionFifo", .extractor = true, .plant = Plant::Fifo},
        Planted{.label = "DescriptionFifoWithAReader",
                .extractor = true,
                .plant = Plant::FifoWithAReader}),
    [](const auto& info) { return std::string(info.param.label); });

// Started without some of its standard handles, a program must not let its files take their
// numbers: the "^C" of a break would be painted into the result.
TEST(ClosedStandardHandles, BreakLineStaysOutOfTheFiles) {
    struct Case {
        bool extractor;
        std::vector<int> closed;
    };
    for (const Case& c :
         {Case{.extractor = false, .closed = {2}}, Case{.extractor = true, .closed = {1, 2}}}) {
        SCOPED_TRACE(c.extractor ? "quiben" : "vornak");
        ScratchDirectory scratch;
        const std::string text = LineFeedText(1000);
        const std::string input = c.extractor ? WithDescription(text) : text;
        WriteFile(scratch / "TEXT.TXT", input);
        LaunchOptions options = In(scratch.path());
        options.environment = {{"HOST_FAULT", "read:1:break"}};
        options.in_child = [&] {
            for (int handle : c.closed)
                close(handle);
        };

        ProgramResult run =
            RunProgram(c.extractor ? QuibenFaultyPath : VornakFaultyPath, {"TEXT.TXT"}, options);

        EXPECT_EQ(run.status, 255);
        if (c.extractor) {
            EXPECT_EQ(ReadFile(scratch / DescriptionName), "\r\n" + ConvertedText(text));
            EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), input);
        } else {
            EXPECT_EQ(scratch.Entries(), Entries({"TEXT.TXT"}));
            EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), ConvertedText(input));
        }
    }
}

} // namespace

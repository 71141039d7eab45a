// SPDX-License-Identifier: BSD-2-Clause
// Faults the machine makes for real: full and read-only file systems, names the host refuses, an
// input that an unprivileged user cannot delete, standard handles the run starts without.
// Whatever fails, the user's input stays as it was.

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

const std::string DescriptionName = "FILE_ID.DIZ";

std::string WithDescription(const std::string& description) {
    return "Upload notes\n@BEGIN_FILE_ID.DIZ\n" + description + "@END\nmore text\n";
}

// A run on a small file system that its file does not fit: the run stops with its number, the
// input and the old description stay whole, and nothing of the new file is left, nor the space
// it took.
struct FullDisk {
    const char* label;
    bool extractor;
    const char* options; // of the file system
    std::string input;
    bool input_on_disk;               // else beside the file system, named by its full path
    std::string old_description = {}; // on the file system as FILE_ID.DIZ, when not empty
    int status;
};

void PrintTo(const FullDisk& full, std::ostream* out) {
    *out << full.label;
}

class OnAFullDisk : public testing::TestWithParam<FullDisk> {};

TEST_P(OnAFullDisk, RunStopsAndLeavesWhatWasThere) {
    const FullDisk& full = GetParam();
    ScratchDirectory scratch;
    SmallFileSystem disk(scratch / "disk", full.options);
    REQUIRE_MOUNTED(disk);
    const std::string input_path =
        full.input_on_disk ? scratch / "disk/TEXT.TXT" : scratch / "UPLOAD.TXT";
    WriteFile(input_path, full.input);
    TreeContents on_disk;
    if (full.input_on_disk)
        on_disk["TEXT.TXT"] = full.input;
    if (!full.old_description.empty()) {
        WriteFile(scratch / ("disk/" + DescriptionName), full.old_description);
        on_disk[DescriptionName] = full.old_description;
    }

    ProgramResult run =
        RunProgram(full.extractor ? QuibenPath : VornakPath,
                   {full.input_on_disk ? "TEXT.TXT" : input_path}, In(scratch / "disk"));

    EXPECT_EQ(run.status, full.status);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, full.status)) << run.output;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(ReadFile(input_path), full.input);
    EXPECT_EQ(ContentsOfTree(scratch / "disk"), on_disk);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, OnAFullDisk,
    testing::Values(
        // The input takes most of the space, so its converted copy cannot fit beside it.
        FullDisk{.label = "WorkingFileFillsTheDisk",
                 .extractor = false,
                 .options = "size=64k",
                 .input = LineFeedText(40 * 1024),
                 .input_on_disk = true,
                 .status = 101},
        FullDisk{.label = "DescriptionFileFillsTheDisk",
                 .extractor = true,
                 .options = "size=16k",
                 .input = WithDescription(LineFeedText(40 * 1024)),
                 .input_on_disk = false,
                 .old_description = "the old description\r\n",
                 .status = 101},
        // One inode for the root, one for the input: creating the working file finds none free,
        // which is no short write but an open that fails (the general failure).
        FullDisk{.label = "NoEntryLeftForTheWorkingFile",
                 .extractor = false,
                 .options = "size=64k,nr_inodes=2",
                 .input = LineFeedText(1000),
                 .input_on_disk = true,
                 .status = 162}),
    [](const auto& info) { return std::string(info.param.label); });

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

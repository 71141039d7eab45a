// SPDX-License-Identifier: BSD-2-Clause
// Host error codes onto ErrorNumbers, and the "Runtime error " line that ends a failed run.

#include "file_names.h"
#include "host_errors.h"
#include "recording_host.h"
#include "run_control.h"
#include "runtime_error_line.h"
#include "scratch_directory.h"
#include "text_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ErrorNumbers, HostErrorTable) {
    using enum HostAction;
    const struct {
        int host_error;
        HostAction action;
        ErrorNumber expected;
    } cases[] = {
        {ENOENT, Open, 2},       {ENOTDIR, Open, 3},       {ENAMETOOLONG, Open, 3},
        {EMFILE, Open, 4},       {ENFILE, Open, 4},        {EACCES, Open, 5},
        {EPERM, Open, 5},        {EISDIR, Open, 5},        {EEXIST, Open, 5},
        {ETXTBSY, Open, 5},      {ELOOP, Open, 5},         {EBADF, Other, 6},
        {EXDEV, Open, 17},       {ENOSPC, DiskWrite, 101}, {EDQUOT, DiskWrite, 101},
        {EFBIG, DiskWrite, 101}, {EROFS, Open, 150},       {EROFS, DiskWrite, 150},
        {ENXIO, Open, 152},      {ENODEV, Open, 152},      {ENOMEDIUM, Read, 152},
        {EIO, DiskWrite, 160},   {EIO, Other, 160},        {EIO, Read, 161},
        {EINVAL, Open, 162},     {ENOSPC, Open, 162},      {EAGAIN, Read, 162},
        {EWOULDBLOCK, Open, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "errno " << c.host_error << " action " << static_cast<int>(c.action));
        EXPECT_EQ(ErrorNumberForHostError(c.host_error, c.action), c.expected);
    }
}

// Opening a name whose directory is missing, or is a file, fails as a missing path (3); a missing
// file in a directory that is there is a missing file (2).
TEST(ErrorNumbers, MissingDirectoryInANameIsAMissingPath) {
    ScratchDirectory scratch;
    WriteFile(scratch / "plain", "");
    const struct {
        std::string name;
        ErrorNumber expected;
    } cases[] = {
        {scratch / "missing", 2},       {"missing-in-the-current-directory", 2}, {"/missing", 2},
        {scratch / "nodir/missing", 3}, {scratch / "plain/missing", 3}, // a file where a directory
                                                                        // should be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextStream stream{};
        BindName(stream, c.name);
        OpenForReading(stream);
        EXPECT_EQ(TakePendingError(), c.expected);
    }
}

// The run keeps a record of the files it created, for a failed run to remove; a create it could
// not note is refused with too many open files (4). A file leaves the record when it leaves its
// name: removed, replaced by another create there, or renamed.
TEST(ErrorNumbers, CreatedFilesLeaveTheRecordWithTheirName) {
    ScratchDirectory scratch;
    constexpr int Tracked = 4;
    auto name = [&](int i) { return scratch / ("out" + std::to_string(i)); };
    auto create = [](const std::string& at) {
        TextWriter writer{};
        BindName(writer, at);
        OpenForWriting(writer);
        const ErrorNumber opened = TakePendingError();
        if (opened == 0)
            CloseStream(writer);
        EXPECT_EQ(TakePendingError(), 0);
        return opened;
    };
    for (int i = 0; i < Tracked; ++i)
        ASSERT_EQ(create(name(i)), 0) << i;
    EXPECT_EQ(create(name(Tracked)), ErrorTooManyOpenFiles);
    EXPECT_FALSE(PathExists(name(Tracked)));
    ASSERT_EQ(unlink(name(0).c_str()), 0);
    EXPECT_EQ(create(name(Tracked)), 0); // in the removed file's place
    EXPECT_EQ(create(name(Tracked + 1)), ErrorTooManyOpenFiles);
    TextStream renamed{};
    BindName(renamed, name(1));
    RenameTo(renamed, name(1) + ".kept");
    EXPECT_EQ(TakePendingError(), 0);
    EXPECT_EQ(create(name(Tracked + 1)), 0); // in the renamed file's place
    // A failed run removes what is still recorded, not the renamed file.
    host::RemoveCreatedFiles();
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"out1.kept"});
}

// A created file stays private (0600) until it is given its mode. While as many are open as the
// host keeps private, the next create fails with too many open files (4) and makes nothing, and
// those open take the default mode when they close, as a file on its own does.
TEST(ErrorNumbers, CreatedFilesBeyondTheTrackedOnesAreRefused) {
    ScratchDirectory scratch;
    constexpr int Tracked = 4;
    auto name = [&](int i) { return scratch / ("out" + std::to_string(i)); };
    TextWriter writers[Tracked + 1] = {};
    for (int i = 0; i <= Tracked; ++i) {
        BindName(writers[i], name(i));
        OpenForWriting(writers[i]);
        EXPECT_EQ(TakePendingError(), i < Tracked ? 0 : ErrorTooManyOpenFiles) << i;
    }
    EXPECT_FALSE(PathExists(name(Tracked)));
    // Nor does it remove a file at the name.
    WriteFile(name(Tracked), "kept");
    OpenForWriting(writers[Tracked]);
    EXPECT_EQ(TakePendingError(), ErrorTooManyOpenFiles);
    EXPECT_EQ(ReadFile(name(Tracked)), "kept");
    const mode_t mask = umask(0);
    umask(mask);
    for (int i = 0; i < Tracked; ++i) {
        CloseStream(writers[i]);
        struct stat status;
        ASSERT_EQ(stat(name(i).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << i;
    }
    // The run's record of its files is the process's: emptied for the tests after this one.
    host::RemoveCreatedFiles();
    EXPECT_FALSE(PathExists(name(0)));
}

// A run of this test program, with standard output going to the file.
void StartTestRun(const std::string& standard_output) {
    int fd = open(standard_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    static char program[] = "error_tests";
    static char* arguments[] = {program, nullptr};
    StartRun(1, arguments);
}

// What a failed run prints: the run's end, in a child process, for the failure at `where`.
std::string FormatLine(ErrorNumber number, std::source_location where) {
    ScratchDirectory scratch;
    const std::string standard_output = scratch / "stdout";
    EXPECT_EXIT(
        {
            StartTestRun(standard_output);
            AbortRun(number, where);
        },
        testing::ExitedWithCode(number & 0xFF), "");
    return ReadFile(standard_output);
}

std::string LineInHex(std::source_location where) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", where.line());
    return digits;
}

TEST(RuntimeErrorLine, ThreeDigitsOfTheLowByteAndThePlaceOfTheCheck) {
    const struct {
        ErrorNumber number;
        int shown;
    } cases[] = {{2, 2}, {5, 5}, {101, 101}, {152, 152}, {255, 255}, {0x105, 5}};
    const std::source_location here = std::source_location::current();
    const std::source_location elsewhere = std::source_location::current();
    const std::optional<RuntimeErrorLine> reference = ParseRuntimeErrorLine(FormatLine(2, here));
    ASSERT_TRUE(reference.has_value()) << FormatLine(2, here);
    // The place is a code of the source file, then the line of the check, in hex.
    EXPECT_EQ(reference->place.substr(5), LineInHex(here));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string line = FormatLine(c.number, here);
        EXPECT_TRUE(IsRuntimeErrorLine(line, c.shown));
        // The number never changes the place.
        std::optional<RuntimeErrorLine> parsed = ParseRuntimeErrorLine(line);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->place, reference->place);
    }
    // Another check in the same file: the same file code, another line.
    const std::optional<RuntimeErrorLine> other = ParseRuntimeErrorLine(FormatLine(2, elsewhere));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->place.substr(0, 4), reference->place.substr(0, 4));
    EXPECT_EQ(other->place.substr(5), LineInHex(elsewhere));
}

// A writer on a full disk: the check after the write ends the process with the line on standard
// output and status 101, and the file it created goes with the run.
TEST(RuntimeErrorLine, FullDiskEndsTheRunWithStatus101) {
    ScratchDirectory scratch;
    const std::string output = scratch / "output", standard_output = scratch / "stdout";
    EXPECT_EXIT(
        {
            StartTestRun(standard_output);
            RecordingHost host;
            host.Inject({.call = HostCall::Write, .short_write = true});
            TextWriter writer{};
            BindName(writer, output);
            OpenForWriting(writer);
            for (int i = 0; i < 200; ++i)
                PutNormalized(writer, 'x');
            _exit(0); // not reached: the check after the 128th byte ends the run
        },
        testing::ExitedWithCode(101), "");
    EXPECT_TRUE(IsRuntimeErrorLine(ReadFile(standard_output), 101));
    EXPECT_FALSE(PathExists(output));
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// quiben.exe as a user runs it under Windows, in plain mode.
#include "runtime_error_line.h"
#include "shared_cases.h"
#include "windows_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <windows.h>

namespace {

const std::string Begin = "@BEGIN_FILE_ID.DIZ";

// The marker table of every host.
TEST(WindowsQuiben, CopiesTheFirstDescription) {
    ExpectRuns(RunCases, ExtractionRuns(ExtractionCases()));
}

// The input by a backslash or drive name; FILE_ID.DIZ always in the current directory.
TEST(WindowsQuiben, InputByBackslashAndDriveNames) {
    ScratchDirectory scratch;
    MakeDirectory(scratch / "UP");
    WriteFile(scratch / "UP\\IN.TXT", Begin + "up@END");
    for (std::string argument : {std::string("UP\\IN.TXT"), scratch / "UP\\IN.TXT"}) {
        SCOPED_TRACE(argument);
        ProgramResult run = RunProgram(QuibenPath, {argument}, scratch.path());
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), "up");
        EXPECT_FALSE(PathExists(scratch / "UP\\FILE_ID.DIZ"));
    }
}

// A description is opened to no one its input is closed to: it takes the input's access list, as
// a converted file does. The input's list has no entry for everyone, the directory's default has.
TEST(WindowsQuiben, DescriptionTakesTheInputsAccessList) {
    ScratchDirectory scratch;
    const std::string user = CurrentUserSid();
    MakeDirectoryWithAccessList(scratch / "PRIVATE",
                                "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + ")");
    WriteFileWithAccessList(scratch / "PRIVATE\\IN.TXT", Begin + "private@END",
                            "D:P(A;;FA;;;SY)(A;;FA;;;" + user + ")");
    const std::string input_list = AccessListOf(scratch / "PRIVATE\\IN.TXT");
    WriteFile(scratch / "OTHER.TXT", "");
    ASSERT_NE(AccessListOf(scratch / "OTHER.TXT"), input_list) << "the list would prove nothing";
    if (!SystemKeepsListsGivenLater(scratch, input_list))
        GTEST_SKIP() << "this system keeps an access list given after the create as permission "
                        "bits joined with its directory's (wine): the copy cannot be read back";
    ProgramResult run = RunProgram(QuibenPath, {"PRIVATE\\IN.TXT"}, scratch.path());
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), "private");
    EXPECT_EQ(AccessListOf(scratch / "FILE_ID.DIZ"), input_list);
}

TEST(WindowsQuiben, UsageAndRefusals) {
    ScratchDirectory scratch;
    WriteFile(scratch / "RO.TXT", Begin + "x@END");
    SetReadOnly(scratch / "RO.TXT");
    WriteFile(scratch / "HELD.TXT", Begin + "x@END");
    WriteFile(scratch / "FILE_ID.DIZ", Begin + "x@END");
    HeldFile held(scratch / "HELD.TXT", GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(held.held());
    TreeContents before = ContentsOfTree(scratch.path());
    const struct {
        std::vector<std::string> arguments;
        std::string console;
    } cases[] = {
        {{}, "\r\nQuiben: Version 1.0 BETA\r\n"},
        {{"NONE.TXT"}, "File not found NONE.TXT\r\n"},
        {{"RO.TXT"}, "File not found RO.TXT\r\n"},
        {{"HELD.TXT"}, "File not found HELD.TXT\r\n"},
        {{"NODIR\\IN.TXT"}, "File not found NODIR\\IN.TXT\r\n"},
        {{"BAD\x01\r\xED\xA0\x80.TXT"}, "File not found BAD???.TXT\r\n"},
        {{".\\file_id.diz"}, "Input file is FILE_ID.DIZ itself: .\\file_id.diz\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console);
        ProgramResult run = RunProgram(QuibenPath, c.arguments, scratch.path());
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.output, "");
        if (c.arguments.empty()) {
            // The usage: an empty line, the version, the copyright, an empty line, the usage.
            EXPECT_EQ(run.console.substr(0, c.console.size()), c.console);
            EXPECT_NE(run.console.find("\r\n\r\nUsage: QUIBEN <FileName.TXT>\r\n"),
                      std::string::npos);
            EXPECT_EQ(run.console.find('\x1b'), std::string::npos);
        } else {
            EXPECT_EQ(run.console, c.console);
        }
        EXPECT_EQ(ContentsOfTree(scratch.path()), before);
    }
}

// FILE_ID.DIZ that cannot be replaced: read-only, or held open by another program whose sharing
// forbids it.
TEST(WindowsQuiben, DescriptionFileThatCannotBeCreatedAbortsWith005) {
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "held");
        ScratchDirectory scratch;
        WriteFile(scratch / "IN.TXT", Begin + "new@END");
        WriteFile(scratch / "FILE_ID.DIZ", "old");
        if (read_only)
            SetReadOnly(scratch / "FILE_ID.DIZ");
        HeldFile held(scratch / "FILE_ID.DIZ", GENERIC_READ, read_only ? 7 : FILE_SHARE_READ);
        ProgramResult run = RunProgram(QuibenPath, {"IN.TXT"}, scratch.path());
        ASSERT_TRUE(IsRuntimeErrorLine(run.output, 5));
        EXPECT_EQ(run.status, 5u);
        EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), "old");
        EXPECT_EQ(ReadFile(scratch / "IN.TXT"), Begin + "new@END");
    }
}

} // namespace

namespace {

// A reader holding FILE_ID.DIZ: one that shares no deletion refuses the replace before anything is
// written (005); one that shares deletion sees the new description take the name where the system
// has the rename for it, and a refused replace (005) where it does not. FILE_ID.DIZ is the old
// description or the new one, whole, no working file stays, and the reader reads the old one.
TEST(WindowsQuiben, DescriptionHeldByAReaderInEachShareMode) {
    ScratchDirectory probe;
    bool replaces_held = SystemReplacesHeldFiles(probe);
    for (DWORD share = 0; share <= 7; ++share) {
        SCOPED_TRACE("share mode " + std::to_string(share));
        ScratchDirectory scratch;
        WriteFile(scratch / "IN.TXT", Begin + "new@END");
        WriteFile(scratch / "FILE_ID.DIZ", "old description");
        Holder reader(scratch / "FILE_ID.DIZ", std::to_string(share));
        ASSERT_EQ(reader.answer(), "held");
        ProgramResult run = RunProgram(QuibenPath, {"IN.TXT"}, scratch.path());
        bool replaced = (share & FILE_SHARE_DELETE) && replaces_held;
        if (replaced) {
            EXPECT_EQ(run.status, 0u);
            EXPECT_EQ(run.output, "");
        } else {
            ASSERT_TRUE(IsRuntimeErrorLine(run.output, 5));
            EXPECT_EQ(run.status, 5u);
        }
        EXPECT_EQ(reader.Release(), "read old description\n");
        EXPECT_EQ(ContentsOfTree(scratch.path()),
                  (TreeContents{{"FILE_ID.DIZ", replaced ? "new" : "old description"},
                                {"IN.TXT", Begin + "new@END"}}));
    }
}

// The new description takes the old one's Hidden, System, Archive and Not-content-indexed
// attributes, as far as the file system keeps them; the input by its "\\.\" drive path.
TEST(WindowsQuiben, DescriptionKeepsAttributesAndTakesDevicePrefixedInput) {
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    for (DWORD attributes :
         {DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}, DWORD{FILE_ATTRIBUTE_NORMAL}}) {
        SCOPED_TRACE("attributes " + std::to_string(attributes));
        ScratchDirectory scratch;
        DWORD visible = KeptAttributes(scratch, Kept);
        MakeDirectory(scratch / "UP");
        WriteFile(scratch / "UP\\IN.TXT", Begin + "new@END");
        WriteFile(scratch / "FILE_ID.DIZ", "old");
        ASSERT_TRUE(SetFileAttributesA((scratch / "FILE_ID.DIZ").c_str(), attributes));
        DWORD before = GetFileAttributesA((scratch / "FILE_ID.DIZ").c_str()) & visible;
        ProgramResult run =
            RunProgram(QuibenPath, {"\\\\.\\" + (scratch / "UP\\IN.TXT")}, scratch.path());
        EXPECT_EQ(run.status, 0u) << run.output;
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), "new");
        EXPECT_EQ(GetFileAttributesA((scratch / "FILE_ID.DIZ").c_str()) & visible, before);
        EXPECT_FALSE(PathExists(scratch / "FILE_ID.$$$"));
    }
}

} // namespace

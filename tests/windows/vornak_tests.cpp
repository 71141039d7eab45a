// SPDX-License-Identifier: BSD-2-Clause
// vornak.exe as a user runs it under Windows: in a scratch directory, with standard output and
// standard error on files (the console's plain mode), judged by the bytes and files it leaves.
#include "help_screen.h"
#include "runtime_error_line.h"
#include "shared_cases.h"
#include "windows_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

using namespace std::string_literals;

namespace {

// The conversion table of every host.
TEST(WindowsVornak, ConvertsTheBytesInPlace) {
    ExpectRuns(RunCases, ConversionRuns());
}

// Backslashes, slashes and drives: the working file lies beside the input, and the result
// keeps the input's name.
TEST(WindowsVornak, DriveAndBackslashNames) {
    const struct {
        const char* label;
        std::string argument; // "{dir}" stands for the scratch directory's full path
        TreeContents before, after;
    } cases[] = {
        {"backslash",
         "SUB\\TEXT.TXT",
         {{"SUB", "<dir>"}, {"SUB\\TEXT.TXT", "a\n"}, {"TEXT.$$$", "stale"}},
         {{"SUB", "<dir>"}, {"SUB\\TEXT.TXT", "a\r\n"}, {"TEXT.$$$", "stale"}}},
        {"slash",
         "SUB/TEXT.TXT",
         {{"SUB", "<dir>"}, {"SUB\\TEXT.TXT", "a\n"}},
         {{"SUB", "<dir>"}, {"SUB\\TEXT.TXT", "a\r\n"}}},
        {"a dot in the directory",
         "OLD.DIR\\README",
         {{"OLD.DIR", "<dir>"}, {"OLD.DIR\\README", "a\n"}, {"OLD.$$$", "stale"}},
         {{"OLD.DIR", "<dir>"}, {"OLD.DIR\\README", "a\r\n"}, {"OLD.$$$", "stale"}}},
        {"full path with drive",
         "{dir}\\SUB\\TEXT.TXT",
         {{"SUB", "<dir>"}, {"SUB\\TEXT.TXT", "a\n"}},
         {{"SUB", "<dir>"}, {"SUB\\TEXT.TXT", "a\r\n"}}},
        {"drive-relative", "{drive}TEXT.TXT", {{"TEXT.TXT", "a\n"}}, {{"TEXT.TXT", "a\r\n"}}},
        {"long form", "\\\\?\\{dir}\\TEXT.TXT", {{"TEXT.TXT", "a\n"}}, {{"TEXT.TXT", "a\r\n"}}},
        {"parent directory",
         "SUB\\..\\TEXT.TXT",
         {{"SUB", "<dir>"}, {"TEXT.TXT", "a\n"}},
         {{"SUB", "<dir>"}, {"TEXT.TXT", "a\r\n"}}},
        {"a blank in a quoted name",
         "MY NOTES.TXT",
         {{"MY NOTES.TXT", "a\n"}},
         {{"MY NOTES.TXT", "a\r\n"}}},
        {"stale working file is consumed",
         "TEXT.TXT",
         {{"TEXT.TXT", "a\n"}, {"TEXT.$$$", "stale, longer than the text"}},
         {{"TEXT.TXT", "a\r\n"}}},
        {"a long name",
         std::string(150, 'n') + "\\" + std::string(150, 'f') + ".TXT",
         {{std::string(150, 'n'), "<dir>"},
          {std::string(150, 'n') + "\\" + std::string(150, 'f') + ".TXT", "a\n"}},
         {{std::string(150, 'n'), "<dir>"},
          {std::string(150, 'n') + "\\" + std::string(150, 'f') + ".TXT", "a\r\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        MakeTree(scratch.path(), c.before);
        std::string argument = c.argument;
        if (std::size_t at = argument.find("{dir}"); at != std::string::npos)
            argument.replace(at, 5, scratch.path());
        if (std::size_t at = argument.find("{drive}"); at != std::string::npos)
            argument.replace(
                at, 7,
                scratch.path().substr(0, 2)); // "C:", whose current directory the run starts in
        ProgramResult run = RunProgram(VornakPath, {argument}, scratch.path());
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ContentsOfTree(scratch.path()), c.after);
    }
}

// The splice tables of every host: the switch's second byte chooses the sides, and the append
// file's bytes go in unconverted, up to its end marker.
TEST(WindowsVornak, SplicesTheAppendFileUnconverted) {
    ExpectRuns(RunCases, SpliceSwitchRuns());
    ExpectRuns(RunCases, SpliceByteRuns());
}

// Runs that end at once with status 0 and a console line, leaving everything as it was.
TEST(WindowsVornak, RefusedRunsChangeNothing) {
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", "a\n");
    WriteFile(scratch / "RO.TXT", "a\n");
    SetReadOnly(scratch / "RO.TXT");
    WriteFile(scratch / "HELD.TXT", "a\n");
    WriteFile(scratch / "OWN.$$$", "a\n");
    MakeDirectory(scratch / "DIR");
    HeldFile held(scratch / "HELD.TXT", GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(held.held());
    TreeContents before = ContentsOfTree(scratch.path());
    const struct {
        std::vector<std::string> arguments;
        std::string console;
    } cases[] = {
        {{"NONE.TXT"}, "\r\nFile not found: NONE.TXT\r\n"},
        {{"NODIR\\TEXT.TXT"}, "\r\nFile not found: NODIR\\TEXT.TXT\r\n"},
        {{"RO.TXT"}, "\r\nFile not found: RO.TXT\r\n"},
        {{"HELD.TXT"}, "\r\nFile not found: HELD.TXT\r\n"},
        {{"DIR"}, "\r\nFile not found: DIR\r\n"},
        {{"NUL"}, "\r\nFile not found: NUL\r\n"},
        {{"T*.TXT"}, "\r\nFile not found: T*.TXT\r\n"},
        {{""}, "\r\nFile not found: \r\n"},
        {{"TEXT.TXT", "MISSING.ADD", "/B"}, "\r\nFile not found: MISSING.ADD\r\n"},
        {{"OWN.$$$"}, "\r\nInput is its own working file: OWN.$$$\r\n"},
        {{"TEXT.TXT", "TEXT.$$$", "/B"}, "\r\nFile not found: TEXT.$$$\r\n"},
        // Controls and an unpaired surrogate are shown as "?", one each.
        {{"BAD\x01\r\xED\xA0\x80.TXT"}, "\r\nFile not found: BAD???.TXT\r\n"},
        // The system would open TEXT.TXT for this name.
        {{"TEXT.TXT."}, "\r\nFile not found: TEXT.TXT.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console);
        ProgramResult run = RunProgram(VornakPath, c.arguments, scratch.path());
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.console, c.console);
        EXPECT_EQ(ContentsOfTree(scratch.path()), before);
    }
}

// The working file cannot be made: the run aborts with 005 as its line and status, and the
// input stays as it was.
TEST(WindowsVornak, WorkingFileThatCannotBeCreatedAbortsWith005) {
    const struct {
        const char* label;
        void (*prepare)(const ScratchDirectory&);
    } cases[] = {
        {"read-only working file",
         [](const ScratchDirectory& d) {
             WriteFile(d / "TEXT.$$$", "read-only working file");
             SetReadOnly(d / "TEXT.$$$");
         }},
        {"directory at the working name",
         [](const ScratchDirectory& d) { MakeDirectory(d / "TEXT.$$$"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", "a\n");
        c.prepare(scratch);
        TreeContents before = ContentsOfTree(scratch.path());
        ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, scratch.path());
        ASSERT_TRUE(IsRuntimeErrorLine(run.output, 5));
        EXPECT_EQ(run.status, 5u);
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ContentsOfTree(scratch.path()), before);
    }
}

// A working file that another program holds open: its sharing refuses the run's create.
TEST(WindowsVornak, WorkingFileHeldByAnotherProgramAbortsWith005) {
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", "a\n");
    WriteFile(scratch / "TEXT.$$$", "held by another program");
    HeldFile held(scratch / "TEXT.$$$", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(held.held());
    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, scratch.path());
    ASSERT_TRUE(IsRuntimeErrorLine(run.output, 5));
    EXPECT_EQ(run.status, 5u);
    EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), "a\n");
    EXPECT_EQ(ReadFile(scratch / "TEXT.$$$"), "held by another program");
}

// In plain mode the help screen is its lines, each with CR LF, with no control sequence.
TEST(WindowsVornak, HelpScreenInPlainMode) {
    ScratchDirectory scratch;
    ProgramResult run = RunProgram(VornakPath, {}, scratch.path());
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.output, "");
    std::string console = run.console;
    for (std::size_t i = 0; i < HelpLines.size(); ++i) {
        SCOPED_TRACE(i);
        std::size_t end = console.find("\r\n");
        ASSERT_NE(end, std::string::npos);
        if (i == CopyrightLine)
            EXPECT_EQ(end, 73u);
        else
            EXPECT_EQ(console.substr(0, end), HelpLines[i]);
        console.erase(0, end + 2);
    }
    EXPECT_EQ(console, "");
    EXPECT_EQ(run.console.find('\x1b'), std::string::npos);
}

} // namespace

namespace {

constexpr DWORD ShareRead = FILE_SHARE_READ, ShareWrite = FILE_SHARE_WRITE,
                ShareDelete = FILE_SHARE_DELETE;

// What a run does while another program holds its input for reading: a holder that shares no
// reading or no writing keeps the probe out ("File not found", status 0); one that shares both but
// not deletion refuses the replace (005, the working file removed); one that shares both sees the
// replace where the system has the rename for it, and refuses it (005) where it does not. The
// holder reads the old text, whole, in every case.
TEST(WindowsVornak, InputHeldByAReaderInEachShareMode) {
    ScratchDirectory probe;
    bool replaces_held = SystemReplacesHeldFiles(probe);
    for (DWORD share = 0; share <= (ShareRead | ShareWrite | ShareDelete); ++share) {
        SCOPED_TRACE("share mode " + std::to_string(share));
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", "a\nb\n");
        Holder reader(scratch / "TEXT.TXT", std::to_string(share));
        ASSERT_EQ(reader.answer(), "held");
        ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, scratch.path());
        bool probed = (share & ShareRead) && (share & ShareWrite);
        bool converts = probed && (share & ShareDelete) && replaces_held;
        if (!probed) {
            EXPECT_EQ(run.status, 0u);
            EXPECT_EQ(run.console, "\r\nFile not found: TEXT.TXT\r\n");
        } else if (converts) {
            EXPECT_EQ(run.status, 0u);
            EXPECT_EQ(run.output, "");
        } else {
            ASSERT_TRUE(IsRuntimeErrorLine(run.output, 5));
            EXPECT_EQ(run.status, 5u);
        }
        EXPECT_EQ(reader.Release(), "read a\nb\n\n");
        EXPECT_EQ(ContentsOfTree(scratch.path()),
                  (TreeContents{{"TEXT.TXT", converts ? "a\r\nb\r\n" : "a\nb\n"}}));
    }
}

// Another run holds the input (the holder takes it as a run does): this run ends with 005 and
// leaves everything as it was; once the other run is gone, the same run converts.
TEST(WindowsVornak, InputHeldByAnotherRunAbortsWith005) {
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", "a\n");
    {
        Holder other_run(scratch / "TEXT.TXT", "run");
        ASSERT_EQ(other_run.answer(), "held");
        ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, scratch.path());
        ASSERT_TRUE(IsRuntimeErrorLine(run.output, 5));
        EXPECT_EQ(run.status, 5u);
        EXPECT_EQ(ContentsOfTree(scratch.path()), (TreeContents{{"TEXT.TXT", "a\n"}}));
        // A reader still opens the held input, in every share mode a run's probe admits.
        Holder reader(scratch / "TEXT.TXT", std::to_string(ShareRead | ShareWrite));
        EXPECT_EQ(reader.answer(), "held");
    }
    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, scratch.path());
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(ContentsOfTree(scratch.path()), (TreeContents{{"TEXT.TXT", "a\r\n"}}));
}

// Two runs started together on one file: never both refused, and never a working file left.
// A file large enough that the runs overlap; whichever holds it first converts it.
TEST(WindowsVornak, TwoRunsStartedTogether) {
    std::string text, converted;
    for (int line = 0; line < 40000; ++line) {
        text += "line of text\n";
        converted += "line of text\r\n";
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", text);
        std::vector<ProgramResult> runs =
            RunTogether({{VornakPath, {"TEXT.TXT"}}, {VornakPath, {"TEXT.TXT"}}}, scratch.path());
        std::vector<unsigned long> statuses{runs[0].status, runs[1].status};
        std::sort(statuses.begin(), statuses.end());
        EXPECT_EQ(statuses[0], 0u) << runs[0].output << runs[1].output;
        EXPECT_TRUE(statuses[1] == 0u || statuses[1] == 5u) << statuses[1];
        TreeContents after = ContentsOfTree(scratch.path());
        EXPECT_EQ(after.size(), 1u);
        EXPECT_TRUE(after["TEXT.TXT"] == converted);
    }
}

// The result takes the input's Hidden, System, Archive and Not-content-indexed attributes, as far
// as the file system keeps them.
TEST(WindowsVornak, ResultKeepsTheInputsAttributes) {
    const DWORD cases[] = {
        FILE_ATTRIBUTE_HIDDEN,
        FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
        FILE_ATTRIBUTE_NORMAL,
    };
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    for (DWORD attributes : cases) {
        SCOPED_TRACE("attributes " + std::to_string(attributes));
        ScratchDirectory scratch;
        DWORD visible = KeptAttributes(scratch, Kept);
        WriteFile(scratch / "TEXT.TXT", "a\n");
        ASSERT_TRUE(SetFileAttributesA((scratch / "TEXT.TXT").c_str(), attributes));
        DWORD before = GetFileAttributesA((scratch / "TEXT.TXT").c_str()) & visible;
        ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, scratch.path());
        EXPECT_EQ(run.status, 0u) << run.output;
        EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), "a\r\n");
        EXPECT_EQ(GetFileAttributesA((scratch / "TEXT.TXT").c_str()) & visible, before);
    }
}

// "\\.\" before a drive path names that path; before a device name, the device, which is no
// input. A working name whose last component grows past what a directory entry holds stops with
// 003, as on Linux.
TEST(WindowsVornak, DevicePrefixAndOverlongComponents) {
    ScratchDirectory scratch;
    MakeDirectory(scratch / "UP");
    WriteFile(scratch / "UP\\B.TXT", "a\n");
    ProgramResult run =
        RunProgram(VornakPath, {"\\\\.\\" + (scratch / "UP\\B.TXT")}, scratch.path());
    EXPECT_EQ(run.status, 0u) << run.output;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(ContentsOfTree(scratch.path()),
              (TreeContents{{"UP", "<dir>"}, {"UP\\B.TXT", "a\r\n"}}));

    run = RunProgram(VornakPath, {"\\\\.\\NUL"}, scratch.path());
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.console, "\r\nFile not found: \\\\.\\NUL\r\n");

    std::string stem(253, 's'); // its working name, stem + ".$$$", is 257 characters long
    WriteFile(scratch / stem, "a\n");
    run = RunProgram(VornakPath, {stem}, scratch.path());
    ASSERT_TRUE(IsRuntimeErrorLine(run.output, 3));
    EXPECT_EQ(run.status, 3u);
    EXPECT_EQ(ContentsOfTree(scratch.path()),
              (TreeContents{{"UP", "<dir>"}, {"UP\\B.TXT", "a\r\n"}, {stem, "a\n"}}));
}

// A run changes the bytes, never the name: given in another letter case than the directory
// stores it, the input keeps its stored spelling, and so does a FILE_ID.DIZ that quiben replaces.
TEST(WindowsVornak, NamesKeepTheirStoredSpellingWhateverTheArgumentsCase) {
    const std::string upload = "@BEGIN_FILE_ID.DIZnew@END";
    std::vector<ExpectedRun> runs;
    AddRun(runs, "argument in capitals", Tool::Vornak, {"N2.TXT"}, {{"n2.txt", "a\n"}},
           {{"n2.txt", "a\r\n"}});
    AddRun(runs, "argument in small letters", Tool::Vornak, {"n2.txt"}, {{"N2.TXT", "a\n"}},
           {{"N2.TXT", "a\r\n"}});
    AddRun(runs, "in a directory typed in another case", Tool::Vornak, {"SUB\\NOTES.TXT"},
           {{"sub", DirectoryEntry}, {"sub\\Notes.txt", "a\n"}},
           {{"sub", DirectoryEntry}, {"sub\\Notes.txt", "a\r\n"}});
    AddRun(runs, "a description stored in small letters", Tool::Quiben, {"UPLOAD.TXT"},
           {{"upload.txt", upload}, {"file_id.diz", "old\r\n"}},
           {{"upload.txt", upload}, {"file_id.diz", "new"}});
    ExpectRuns(RunCases, runs);
}

} // namespace

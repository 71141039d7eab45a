// SPDX-License-Identifier: BSD-2-Clause
// vornak FILE APPEND SWITCH, run as a process in a scratch directory: which switch splices where,
// what bytes each copy contributes, and the runs that must be refused without touching a file.

#include "program_launch.h"
#include "shared_cases.h"
#include "tree_snapshot.h"
#include "volume_features.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Each test builds a scratch directory, runs the program there as a child process, and checks exit
// status, console text and the files left behind. Refused runs are expected to end with status 0
// just as successful ones do, so the message and the untouched files are what tell them apart.
// RunVornak is the ordinary launch; RunVornakGuarded adds a time limit for runs that could feed on
// their own output. Where a refusal has files to protect, the tree is captured after the setup and
// compared again after the run.
std::string NotFound(const std::string& name) {
    return "\r\nFile not found: " + name + "\r\n";
}

// Tests pass bare names such as TEXT.TXT, which resolve against the scratch directory given to In.
// The user matters where the outcome hangs on permission bits.
ProgramResult RunVornak(const ScratchDirectory& scratch, const std::vector<std::string>& arguments,
                        RunAs user = RunAs::TestUser) {
    return RunProgram(VornakPath, arguments, In(scratch, user));
}

TEST(SpliceSwitch, SecondByteUpperCasedChoosesWhereTheAppendFileGoes) {
    ExpectRuns(RunCases, SpliceSwitchRuns(), AsListed);
}

TEST(SpliceSwitch, SwitchThatSplicesNothingStillNeedsTheAppendFile) {
    for (std::string switch_text : {"S", "/X", "/"}) {
        SCOPED_TRACE("switch " + switch_text);
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", "a\n");
        ProgramResult result = RunVornak(scratch, {"TEXT.TXT", "MISSING.ADD", switch_text});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, NotFound("MISSING.ADD"));
        TreeContents expected = {{"TEXT.TXT", "a\n"}};
        EXPECT_EQ(ContentsOfTree(scratch.path()), AsListed(expected));
    }
}

TEST(SpliceBytes, AppendFileIsCopiedVerbatimUpToItsEndOfText) {
    ExpectRuns(RunCases, SpliceByteRuns(), AsListed);
}

TEST(SpliceBytes, InputCanBeItsOwnAppendFile) {
    const std::string text = "a\nb", converted = "a\r\nb";
    const std::pair<std::string, std::string> cases[] = {
        {"/S", text + converted},
        {"/E", converted + text},
        {"/B", text + converted + text},
    };
    for (const auto& [switch_text, expected] : cases) {
        SCOPED_TRACE("switch " + switch_text);
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", text);
        ProgramResult result = RunVornak(scratch, {"TEXT.TXT", "TEXT.TXT", switch_text});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, "");
        TreeContents files = {{"TEXT.TXT", expected}};
        EXPECT_EQ(ContentsOfTree(scratch.path()), AsListed(files));
    }
}

// The append file fails the probe: the message names it, whatever the switch, and no file changes.
void ExpectAppendFileNotFound(const std::string& append_name, RunAs user) {
    // One switch that splices at both ends and one that splices nowhere, so the probe is shown not
    // to depend on a splice being due.
    for (std::string switch_text : {"/B", "/X"}) {
        SCOPED_TRACE("switch " + switch_text);
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", "a\n");
        // The input must be writable for the unprivileged user as well. Otherwise it would fail
        // its own probe first and the message would name TEXT.TXT.
        chmod((scratch / "TEXT.TXT").c_str(), 0666);
        mkdir((scratch / "FOLDER").c_str(), 0777);
        WriteFile(scratch / "LOCKED.ADD", "N");
        chmod((scratch / "LOCKED.ADD").c_str(), 0444);
        // Taken after the last setup step, so a difference afterwards can come from the run alone.
        const TreeSnapshot before = SnapshotTree(scratch.path());
        ProgramResult result = RunVornak(scratch, {"TEXT.TXT", append_name, switch_text}, user);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, NotFound(append_name));
        EXPECT_EQ(SnapshotTree(scratch.path()), before);
    }
}

TEST(SpliceRefusal, MissingAppendFileOrDirectoryIsNotFound) {
    for (std::string name : {"MISSING.ADD", "FOLDER"}) {
        SCOPED_TRACE(name);
        ExpectAppendFileNotFound(name, RunAs::TestUser);
    }
}

TEST(SpliceRefusal, ReadOnlyAppendFileIsNotFound) {
    // Root is not held back by mode 0444, so this case needs a user for whom the missing write bit
    // counts.
    REQUIRE_UNPRIVILEGED_USER();
    ExpectAppendFileNotFound("LOCKED.ADD", RunAs::Unprivileged);
}

TEST(SpliceRefusal, MissingInputIsReportedBeforeTheAppendFile) {
    ScratchDirectory scratch;
    // Both names are missing, so the exact comparison below settles the order and also rules out a
    // second message.
    ProgramResult result = RunVornak(scratch, {"TEXT.TXT", "MISSING.ADD", "/B"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, NotFound("TEXT.TXT"));
    EXPECT_TRUE(scratch.Entries().empty());
}

// A copy read back from the working file while it is being written would never end; the guard
// turns such a fault into a failed test instead of a hung one.
ProgramResult RunVornakGuarded(const ScratchDirectory& scratch,
                               const std::vector<std::string>& arguments) {
    // KILL cannot be caught or ignored. After 20 seconds timeout ends the program and returns a
    // nonzero status, which fails the caller's check for 0; otherwise it passes on the program's
    // own status.
    std::vector<std::string> guarded = {"-s", "KILL", "20", VornakPath};
    guarded.insert(guarded.end(), arguments.begin(), arguments.end());
    return RunProgram("/usr/bin/timeout", guarded, In(scratch));
}

TEST(SpliceRefusal, AppendFileThatIsTheWorkingFileIsRefused) {
    struct Case {
        const char* what;
        std::string input, append_name;
        void (*prepare)(const ScratchDirectory&);
        std::optional<VolumeFeature> needs = {};
    };
    const Case cases[] = {
        {"same name", "TEXT.TXT", "TEXT.$$$", [](const ScratchDirectory&) {}},
        {"hard link", "TEXT.TXT", "LINK.ADD",
         [](const ScratchDirectory& s) {
             link((s / "TEXT.$$$").c_str(), (s / "LINK.ADD").c_str());
         },
         VolumeFeature::HardLinks},
        {"symbolic link", "TEXT.TXT", "LINK.ADD",
         [](const ScratchDirectory& s) { symlink("TEXT.$$$", (s / "LINK.ADD").c_str()); },
         VolumeFeature::SymbolicLinks},
        {"other spelling of the directory", "sub/TEXT.TXT", "./sub/../sub/TEXT.$$$",
         [](const ScratchDirectory&) {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        if (const char* lacking = test.needs ? WhyVolumeLacks(*test.needs) : nullptr) {
            std::cout << "left out, " << test.what << ": " << lacking << "\n";
            continue;
        }
        for (std::string switch_text : {"/S", "/E", "/B", "/X"}) {
            SCOPED_TRACE("switch " + switch_text);
            ScratchDirectory scratch;
            std::string dir = test.input.starts_with("sub/") ? "sub/" : "";
            if (!dir.empty())
                mkdir((scratch / "sub").c_str(), 0777);
            WriteFile(scratch / test.input, "a\n");
            WriteFile(scratch / (dir + "TEXT.$$$"), "notice\n");
            test.prepare(scratch);
            const TreeSnapshot before = SnapshotTree(scratch.path());
            std::vector<std::string> arguments = {test.input, test.append_name, switch_text};
            ProgramResult result = RunVornakGuarded(scratch, arguments);
            EXPECT_EQ(result.status, 0);
            // One line in the style of the other messages, naming the append file.
            EXPECT_TRUE(result.console.starts_with("\r\n")) << result.console;
            EXPECT_TRUE(result.console.ends_with(": " + test.append_name + "\r\n"))
                << result.console;
            EXPECT_EQ(result.console.find('\n', 2), result.console.size() - 1) << result.console;
            EXPECT_EQ(SnapshotTree(scratch.path()), before);
        }
    }
}

TEST(SpliceArguments, AnyArgumentGoesToTheConversion) {
    for (std::string argument : {"/?", "-h", "--help"}) {
        SCOPED_TRACE(argument);
        ScratchDirectory scratch;
        ProgramResult result = RunVornak(scratch, {argument});
        EXPECT_EQ(result.status, 0);
        // Arguments that look like requests for help are taken as an input name, so the ordinary
        // message repeats them unchanged.
        EXPECT_EQ(result.console, NotFound(argument));
        EXPECT_EQ(result.output, "");
        EXPECT_TRUE(scratch.Entries().empty());
    }
}

} // namespace

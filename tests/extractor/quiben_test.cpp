// SPDX-License-Identifier: BSD-2-Clause
// quiben run as a user runs it: in a scratch directory, with the input named on its command line.

#include "program_launch.h"
#include "runtime_error_line.h"
#include "shared_cases.h"
#include "volume_features.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A std::string rather than a literal, so that "text" + Begin + "text" joins in every case below.
// The marker is 18 bytes long, which the refill test counts on.
const std::string Begin = "@BEGIN_FILE_ID.DIZ";
const std::string Description = "FILE_ID.DIZ";
ProgramResult RunQuiben(const std::string& directory, const std::vector<std::string>& arguments,
                        RunAs user = RunAs::TestUser) {
    return RunProgram(QuibenPath, arguments, In(directory, user));
}

// Looks at the name itself, because stat would follow the link and would fail on a dangling one. A
// name that does not exist gives false.
bool IsSymbolicLink(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Every case runs "quiben IN.TXT" in a fresh directory: a normal end, nothing on the console,
// the description made or not, the input as it was.
void ExpectExtractions(const std::vector<ExtractionCase>& cases) {
    ExpectRuns(RunCases, ExtractionRuns(cases), AsListed);
}

TEST(QuibenMarkers, BeginMarkerIsRecognisedInAnyCaseAndNothingElse) {
    ExpectExtractions(ExtractionCases());
}

// During the scan a 0x1A ends the input only where an end test meets it. In "x\x1A@BEGIN..." the x
// is one step, the next end test sees the 0x1A, and the marker behind it is never reached. The
// expectation std::nullopt means that no description file is made, while "" means an empty one.
TEST(QuibenMarkers, EndOfTextByteInTheScan) {
    ExpectExtractions({
        // The first byte is read before the first end test.
        {"0x1A as the first byte", "\x1A" + Begin + "ok@END", "ok"},
        {"0x1A after a step ends the scan", "x\x1A" + Begin + "ok@END", std::nullopt},
        {"two 0x1A bytes first", "\x1A\x1A" + Begin + "ok@END", std::nullopt},
        // The breaking byte belongs to the step that read it; no end test sees it.
        {"0x1A breaking a partial marker", "@BEG\x1A" + Begin + "ok@END", "ok"},
        {"0x1A breaking a partial marker at its @", "@\x1A" + Begin + "ok@END", "ok"},
    });
}

// Once the begin marker is found, different rules hold: each LF is written as CR LF, each CR is
// dropped, 0x1A is plain data, and only an upper-case "@END" stops the copy. So "a\rb\r\r\nc"
// loses its three CRs, its LF grows to CR LF, and "ab\r\nc" remains.
TEST(QuibenCopy, LayoutOfTheDescription) {
    // The strings holding a NUL are built with an explicit length of 3, since a bare literal would
    // end at its first byte.
    ExpectExtractions({
        {"CR LF lines", Begin + "\r\nABCDEFGH\r\n@END\r\n", "\r\nABCDEFGH\r\n"},
        {"bare LF lines", Begin + "\nABCDEFGH\n@END\n", "\r\nABCDEFGH\r\n"},
        {"end marker right behind the begin marker", Begin + "@END more text", ""},
        {"text before the end marker has no line end", Begin + "\nline\nlast@END\n",
         "\r\nline\r\nlast"},
        {"lower-case end marker is text", Begin + " a @end b @END c", " a @end b "},
        {"0x1A inside is copied", Begin + "x\x1Ay\x1A\x1Az@END", "x\x1Ay\x1A\x1Az"},
        {"lone CR dropped, CR CR LF is one line end", Begin + "a\rb\r\r\nc@END", "ab\r\nc"},
        {"bytes from 0x80 and NUL pass", Begin + std::string("\x00\xE9\xFF", 3) + "@END",
         std::string("\x00\xE9\xFF", 3)},
        {"nothing behind the end marker", Begin + "a@END\r\nb@END\r\n", "a"},
    });
}

// Bytes that matched the start of "@END" have to be written after all when the match breaks, and
// the breaking byte must be looked at afresh. In "@@END" the second @ breaks the first match,
// which puts out "@", and begins the match that succeeds. A line feed that breaks a match still
// becomes CR LF.
TEST(QuibenCopy, PartialEndMarkerIsText) {
    ExpectExtractions({
        {"an e-mail address keeps its @", Begin + "mail me@example.com\r\n@END",
         "mail me@example.com\r\n"},
        {"@E and @EN broken", Begin + "@E.@EN.@END", "@E.@EN."},
        {"the breaking @ can begin the end marker", Begin + "@@END", "@"},
        {"@E then @END", Begin + "x@E@END", "x@E"},
        {"@EN then @END", Begin + "x@EN@END", "x@EN"},
        {"@EN broken by a line end", Begin + "@EN\n@END", "@EN\r\n"},
    });
}

// The end of the input stops the copy as "@END" would, but a marker begun and not finished is text
// and must still come out: "abc@EN" keeps its last three bytes. Only the CR is missing, as it is
// dropped everywhere in the copy.
TEST(QuibenCopy, InputEndingBeforeTheEndMarkerKeepsEveryByte) {
    ExpectExtractions({
        {"right behind the begin marker", Begin, ""},
        {"a line", Begin + "\nabc", "\r\nabc"},
        {"a partial @", Begin + "abc@", "abc@"},
        {"a partial @E", Begin + "abc@E", "abc@E"},
        {"a partial @EN", Begin + "abc@EN", "abc@EN"},
        {"a last 0x1A", Begin + "abc\x1A", "abc\x1A"},
        {"a trailing CR", Begin + "abc\r", "abc"},
    });
}

// Puts the input's bytes at chosen offsets, so markers fall across the input's 30000-byte refills.
TEST(QuibenCopy, MarkersAcrossRefillsAndLongDescriptions) {
    // Has to equal the size of the program's input blocks, which input_reads_test.cpp checks. With
    // another value the cases below would still pass but would no longer put markers on a refill.
    constexpr std::size_t Area = 30000;
    std::string lines;
    // More than 65000 bytes, so the copy runs through two refills and into a third block.
    while (lines.size() < 2 * Area + 5000)
        lines += "a description line of some length, longer than one buffer\n";
    // The expected text is worked out here from the input, one byte at a time; lines holds no CR,
    // so widening each LF is all that is needed.
    std::string crlf_lines;
    for (char byte : lines)
        crlf_lines += byte == '\n' ? std::string("\r\n") : std::string(1, byte);

    // Dots cannot begin a marker, so the scan passes over them up to Begin.
    auto filler = [](std::size_t size) { return std::string(size, '.'); };
    // Text from the end of Begin up to an "@END" that starts at offset `end_at`.
    auto body_to = [](std::size_t from, std::size_t end_at) {
        // Each letter follows from its offset in the input. 30000 is no multiple of 26, so a block
        // that is skipped or read twice breaks the sequence and shows in the comparison. Letters
        // also hold no @, CR or LF, so the copy must equal the body exactly.
        std::string body;
        for (std::size_t i = from; i < end_at; ++i)
            body += static_cast<char>('a' + i % 26);
        return body;
    };
    std::vector<ExtractionCase> cases;
    cases.push_back(
        {"a description of several areas", Begin + "\n" + lines + "@END\n", "\r\n" + crlf_lines});
    // The number of marker bytes in front of the refill at 30000: 1 leaves the @ alone in the
    // first block, 9 splits "@BEGIN_FI" from "LE_ID.DIZ", 17 leaves only the Z for the second
    // block, and 18 ends the marker exactly at the boundary.
    for (std::size_t before_boundary : {1, 9, 17, 18}) {
        std::string head = filler(Area - before_boundary) + Begin;
        // The body stops at offset 59998, so "@E" is the end of the second block and "ND" the
        // start of the third.
        std::string body = body_to(head.size(), 2 * Area - 2); // "@END" straddles 60000
        cases.push_back({"begin marker straddling the first refill", head + body + "@END", body});
    }
    std::string head = filler(Area - 5) + Begin;
    // The body stops at 59997 and "@EN" fills the input to exactly 60000 bytes, so the program
    // learns of the end only from a further read, while three matched bytes are still pending.
    std::string body = body_to(head.size(), 2 * Area - 3);
    cases.push_back({"input ending at a refill, inside a partial end marker", head + body + "@EN",
                     body + "@EN"});
    // Here the body stops at 59996 and the four bytes of "@END" are the last ones of the second
    // block.
    cases.push_back({"end marker ending at the refill",
                     head + body_to(head.size(), Area * 2 - 4) + "@END",
                     body_to(head.size(), Area * 2 - 4)});
    ExpectExtractions(cases);
}

TEST(QuibenFiles, ExistingDescriptionIsReplacedOnlyWhenAMarkerIsFound) {
    // Longer than "new", so a description written over the old one without cutting it short would
    // leave a visible tail.
    const std::string old_text = "an old description, longer than the new one\r\n";
    struct Case {
        const char* name;
        std::string input;
        std::string after;
    } cases[] = {
        {"marker found", Begin + "new@END", "new"},
        {"no marker", "no description in here\r\n", old_text},
        {"marker cut short", "@BEGIN_FILE", old_text},
        {"empty input", "", old_text},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchDirectory scratch;
        WriteFile(scratch / "IN.TXT", test.input);
        WriteFile(scratch / Description, old_text);
        ProgramResult result = RunQuiben(scratch.path(), {"IN.TXT"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(ReadFile(scratch / Description), test.after);
    }
}

TEST(QuibenFiles, DescriptionGoesToTheCurrentDirectory) {
    ScratchDirectory scratch;
    mkdir((scratch / "work").c_str(), 0777);
    mkdir((scratch / "upload").c_str(), 0777);
    // Named FILE_ID.DIZ but elsewhere: an input like any other.
    for (const std::string name : {"IN.TXT", "FILE_ID.DIZ"}) {
        SCOPED_TRACE(name);
        WriteFile(scratch / "upload/" + name, "x" + Begin + "from " + name + "@END");
        for (const std::string& argument : {"../upload/" + name, scratch / "upload/" + name}) {
            // Takes away the result of the previous pass, so each run has to make its own. On the
            // first pass there is nothing to remove, and the failure does not matter.
            unlink((scratch / "work/FILE_ID.DIZ").c_str());
            ProgramResult result = RunQuiben(scratch / "work", {argument});
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.console, "");
            EXPECT_EQ(ReadFile(scratch / "work/FILE_ID.DIZ"), "from " + name);
        }
    }
    // The input next to the other one is untouched, so no description was written beside the input
    // instead of in the working directory.
    EXPECT_EQ(ReadFile(scratch / "upload/FILE_ID.DIZ"), "x" + Begin + "from FILE_ID.DIZ@END");
}

TEST(QuibenFiles, FurtherArgumentsAreIgnored) {
    ScratchDirectory scratch;
    WriteFile(scratch / "IN.TXT", Begin + "first@END");
    WriteFile(scratch / "OTHER.TXT", Begin + "second@END");
    // OTHER.TXT holds a description of its own and MISSING.TXT does not exist: handling either
    // would show, as "second" in the result or as a message on the console.
    ProgramResult result = RunQuiben(scratch.path(), {"IN.TXT", "OTHER.TXT", "MISSING.TXT"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(ReadFile(scratch / Description), "first");
}

TEST(QuibenUsage, NoArgumentShowsFiveLines) {
    ScratchDirectory scratch;
    ProgramResult result = RunQuiben(scratch.path(), {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    std::vector<std::string> lines;
    std::string rest = result.console;
    // Cuts the console text at each CR LF and leaves in rest what follows the last one. A bare LF
    // does not split, so it would make the line count wrong.
    for (std::size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2))
        lines.push_back(rest.substr(0, end));
    EXPECT_EQ(rest, "") << "the console ends with a line end";
    // Has to stop the test on failure, because the lines are indexed up to 4 from here on.
    ASSERT_EQ(lines.size(), 5u) << result.console;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Quiben: Version 1.0 BETA");
    EXPECT_NE(lines[2].find("(c)"), std::string::npos) << lines[2];
    // Where char is signed, bytes from 0x80 are negative and fail the lower limit; where it is
    // unsigned they fail the upper one.
    for (char byte : lines[2])
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "not plain printable ASCII: " << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Usage: QUIBEN <FileName.TXT>");
    EXPECT_TRUE(scratch.Entries().empty());
}

// The input must open for writing too, though its content stays as it was. A directory therefore
// gets the same line as a missing file, with status 0, and the description already there is left
// alone.
TEST(QuibenUsage, InputThatCannotBeOpenedForWritingIsNotFound) {
    ScratchDirectory scratch;
    mkdir((scratch / "SUB").c_str(), 0777);
    WriteFile(scratch / Description, "kept");
    for (const std::string name : {"MISSING.TXT", "NODIR/IN.TXT", "SUB"}) {
        SCOPED_TRACE(name);
        ProgramResult result = RunQuiben(scratch.path(), {name});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, "File not found " + name + "\r\n");
        EXPECT_EQ(result.output, "");
    }
    EXPECT_EQ(ReadFile(scratch / Description), "kept");
    EXPECT_EQ(scratch.Entries(), AsListed(std::vector<std::string>{Description, "SUB"}));
}

TEST(QuibenUsage, ReadOnlyInputIsNotFound) {
    // Permission bits do not stop root, so the run needs an ordinary user for the mode 0444 to
    // count.
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    WriteFile(scratch / "IN.TXT", Begin + "text@END");
    chmod((scratch / "IN.TXT").c_str(), 0444);
    ProgramResult result = RunQuiben(scratch.path(), {"IN.TXT"}, RunAs::Unprivileged);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, "File not found IN.TXT\r\n");
    EXPECT_FALSE(PathExists(scratch / Description));
}

TEST(QuibenFailures, ReadOnlyDescriptionFileAborts) {
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    WriteFile(scratch / "IN.TXT", Begin + "text@END");
    // Opens the input to the other user whatever the umask left, so that the read-only description
    // is the only thing that can fail.
    chmod((scratch / "IN.TXT").c_str(), 0666);
    WriteFile(scratch / Description, "kept");
    chmod((scratch / Description).c_str(), 0444);
    ProgramResult result = RunQuiben(scratch.path(), {"IN.TXT"}, RunAs::Unprivileged);
    // The number of the runtime error is also the exit status, and its line goes to the output
    // while the console stays empty.
    EXPECT_EQ(result.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(result.output, 5));
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(ReadFile(scratch / Description), "kept");
    EXPECT_EQ(ReadFile(scratch / "IN.TXT"), Begin + "text@END");
}

TEST(QuibenFailures, SymbolicLinkNamedLikeTheDescriptionIsNeverFollowed) {
    REQUIRE_VOLUME(SymbolicLinks);
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        ScratchDirectory scratch;
        WriteFile(scratch / "IN.TXT", Begin + "text@END");
        if (!dangling)
            WriteFile(scratch / "TARGET.TXT", "target");
        // The target is relative to the link's own directory, and the link can be made whether or
        // not TARGET.TXT exists.
        symlink("TARGET.TXT", (scratch / Description).c_str());
        ProgramResult result = RunQuiben(scratch.path(), {"IN.TXT"});
        EXPECT_EQ(result.status, 5);
        EXPECT_TRUE(IsRuntimeErrorLine(result.output, 5));
        EXPECT_TRUE(IsSymbolicLink(scratch / Description));
        if (dangling) {
            // Creating the description through a dangling link would bring its target into being.
            EXPECT_FALSE(PathExists(scratch / "TARGET.TXT"));
        } else {
            EXPECT_EQ(ReadFile(scratch / "TARGET.TXT"), "target");
        }
    }
}

// Creating FILE_ID.DIZ would truncate such an input while it is still being read.
TEST(QuibenFailures, InputThatIsTheDescriptionFileIsRefused) {
    REQUIRE_VOLUME(HardLinks);
    REQUIRE_VOLUME(SymbolicLinks);
    // Holds a complete description, so a run that did not refuse it would go on to create the
    // output file.
    const std::string content = "x" + Begin + "text@END";
    struct Case {
        const char* name;
        std::string argument;
        // Called after FILE_ID.DIZ has been written, to give it a second name; null where the
        // argument alone leads to it.
        void (*make_other)(const ScratchDirectory&);
    } cases[] = {
        {"plain name", Description, nullptr},
        {"with ./", "./" + Description, nullptr},
        {"absolute name", "", nullptr},
        {"hard link", "IN.TXT",
         [](const ScratchDirectory& s) {
             link((s / Description).c_str(), (s / "IN.TXT").c_str());
         }},
        {"input a link to it", "IN.TXT",
         [](const ScratchDirectory& s) { symlink("FILE_ID.DIZ", (s / "IN.TXT").c_str()); }},
        // The link is not written through, and it names the input: refused the same way.
        {"FILE_ID.DIZ a link to the input", "IN.TXT",
         [](const ScratchDirectory& s) {
             // The file has to move away first, since symlink fails while the name FILE_ID.DIZ is
             // taken. Reading the description afterwards goes through the link to the moved
             // content.
             rename((s / Description).c_str(), (s / "IN.TXT").c_str());
             symlink("IN.TXT", (s / Description).c_str());
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchDirectory scratch;
        WriteFile(scratch / Description, content);
        if (test.make_other)
            test.make_other(scratch);
        // An empty argument stands for the absolute name, which is known only once the scratch
        // directory exists.
        std::string argument = test.argument.empty() ? scratch / Description : test.argument;
        ProgramResult result = RunQuiben(scratch.path(), {argument});
        EXPECT_EQ(result.status, 0);
        // The message repeats the argument as it was typed, not the name it leads to.
        EXPECT_EQ(result.console, "Input file is FILE_ID.DIZ itself: " + argument + "\r\n");
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(ReadFile(scratch / Description), content);
    }
}

} // namespace

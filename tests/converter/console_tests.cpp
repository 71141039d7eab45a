// SPDX-License-Identifier: BSD-2-Clause
// The console's two modes, seen as the raw bytes vornak sends to standard error.

#include "program_launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Standard error redirected to a file: the bytes go out unchanged, without escape sequences and
// without wrapping; only control bytes are painted as "?".
TEST(ConsolePlainMode, BytesUnchangedAndControlBytesAsQuestionMarks) {
    const std::string long_name(200, 'n');
    const struct {
        std::string name, painted;
    } cases[] = {
        {"NONE.TXT", "NONE.TXT"},
        {"bad\x01name\x7F", "bad?name?"},
        {"\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},
        {"tab\there", "tab?here"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"}, // bytes from 0x80 up are not controls
        {long_name, long_name},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        ProgramResult run = RunProgram(VornakPath, {c.name}, In(scratch));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, "\r\nFile not found: " + c.painted + "\r\n");
        EXPECT_EQ(run.output, "");
    }
}

// Runs vornak with standard input and standard error on a raw pseudo-terminal of the given width,
// so that the console's bytes arrive exactly as the program wrote them.
ProgramResult RunUnderTerminal(const std::vector<std::string>& arguments, unsigned short columns,
                               const ScratchDirectory& scratch) {
    LaunchOptions options = In(scratch);
    options.terminal = TerminalSize{.columns = columns};
    return RunProgram(VornakPath, arguments, options);
}

const std::string Grey = "\x1b[0;37;40m";
const std::string Reset = "\x1b[0m";
const std::string CrLf = "\r\n";

TEST(ConsoleTerminalMode, ColoursAndWrapsAtTheWidth) {
    const std::string u8_e = "\xC3\xA9";
    std::string thirty_e;
    for (int i = 0; i < 30; ++i)
        thirty_e += u8_e;
    const struct {
        const char* label;
        unsigned short columns;
        std::string name, expected;
    } cases[] = {
        {"fits", 40, "SHORT", Grey + CrLf + "File not found: SHORT" + CrLf + Reset},
        // 16 + 30 bytes: the console breaks the row itself at the 40th column.
        {"wraps once", 40, std::string(30, 'n'),
         Grey + CrLf + "File not found: " + std::string(24, 'n') + CrLf + std::string(6, 'n') +
             CrLf + Reset},
        // A row exactly as wide as the screen, then the line end: an empty row follows.
        {"exactly the width", 40, std::string(24, 'w'),
         Grey + CrLf + "File not found: " + std::string(24, 'w') + CrLf + CrLf + Reset},
        {"wraps twice", 40, std::string(100, 'm'),
         Grey + CrLf + "File not found: " + std::string(24, 'm') + CrLf + std::string(40, 'm') +
             CrLf + std::string(36, 'm') + CrLf + Reset},
        // No size reported: 80 columns.
        {"no size reported", 0, std::string(70, 'z'),
         Grey + CrLf + "File not found: " + std::string(64, 'z') + CrLf + std::string(6, 'z') +
             CrLf + Reset},
        {"control bytes", 40,
         "a\x01"
         "b\x1b[2J",
         Grey + CrLf + "File not found: a?b?[2J" + CrLf + Reset},
        // A character of two UTF-8 bytes takes one column.
        {"UTF-8 name", 40, thirty_e,
         Grey + CrLf + "File not found: " + thirty_e.substr(0, 48) + CrLf + thirty_e.substr(48) +
             CrLf + Reset},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProgramResult run = RunUnderTerminal({c.name}, c.columns, scratch);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, c.expected) << testing::PrintToString(run.console);
    }
}

// A run that paints nothing sends no colour and so has none to reset.
TEST(ConsoleTerminalMode, SilentRunSendsNothing) {
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", "a\n");
    ProgramResult run = RunUnderTerminal({"TEXT.TXT"}, 40, scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), "a\r\n");
}

} // namespace

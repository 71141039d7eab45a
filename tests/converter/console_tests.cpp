// SPDX-License-Identifier: BSD-2-Clause
// The console's two modes, seen as the raw bytes vornak sends to standard error.

#include "program_launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Standard error redirected to a file: the bytes go out unchanged, without escape sequences and
// without wrapping. A name is shown with each control, each formatting character that reorders,
// breaks or hides text and each byte of no well-formed UTF-8 character as one "?", in both
// programs' messages; the line ends around it are the message's own.
TEST(ConsolePlainMode, NamesShowEachForeignCharacterAsOneQuestionMark) {
    const std::string long_name(200, 'n');
    const struct {
        std::string name, shown;
    } cases[] = {
        {"NONE.TXT", "NONE.TXT"},
        {long_name, long_name},
        // C0 and DEL; a CR or LF would forge a line of its own.
        {"bad\x01name\x7F", "bad?name?"},
        {"\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},
        {"tab\there", "tab?here"},
        {"TEXT.TXT\r\nFile converted OK\rx", "TEXT.TXT??File converted OK?x"},
        // C1 controls: 0x9B alone is CSI to an 8-bit terminal, C2 9B (U+009B) to a UTF-8 one.
        {"a\x9B"
         "2J",
         "a?2J"},
        {"a\xC2\x9B"
         "2J",
         "a?2J"},
        {"\xC2\x80\xC2\x85\xC2\x9F", "???"},
        {"\x80\x9F\x90", "???"},
        // Formatting characters, each one "?" for its three bytes: U+202E would show
        // "evil<U+202E>txt.exe" as "evilexe.txt".
        {"evil\xE2\x80\xAEtxt.exe", "evil?txt.exe"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\x8B\xE2\x80\x8F\xEF\xBB\xBF", "?????"},
        {"\xD8\x9C\xE2\x81\xA0\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\xAA", "?????"},
        // Their neighbours are ordinary characters: U+00A0, U+061B, U+200A, U+2010, U+2027,
        // U+202F, U+205F, U+206A and U+FEFE.
        {"\xC2\xA0\xD8\x9B\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\x9F\xE2\x81\xAA"
         "\xEF\xBB\xBE",
         "\xC2\xA0\xD8\x9B\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\x9F\xE2\x81\xAA"
         "\xEF\xBB\xBE"},
        // Well-formed UTF-8 passes: accents, CJK, an emoji, the last characters before the
        // surrogates and before U+110000.
        {"R\xC3\xA9sum\xC3\xA9.txt", "R\xC3\xA9sum\xC3\xA9.txt"},
        {"\xE6\x96\x87\xE4\xBB\xB6.txt", "\xE6\x96\x87\xE4\xBB\xB6.txt"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},
        // Every byte of no well-formed character is one "?": bytes that start none, a lead that
        // breaks off, a sequence cut short at the end, stray continuation bytes.
        {"\xFF\xFE.txt", "??.txt"},
        {"\xC0\xAF", "??"},
        {"\xE2\x82x", "??x"},
        {"\xC2\xC2\x9B", "??"},
        {"end\xC2", "end?"},
        {"end\xF0\x9F\x98", "end???"},
        {"a\xA0\xBF", "a??"},
        // Overlong forms, a surrogate, and beyond U+10FFFF.
        {"\xE0\x80\x9B", "???"},
        {"\xF0\x80\x80\x9B", "????"},
        {"\xED\xA0\x80", "???"},
        {"\xF4\x90\x80\x80", "????"},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        ProgramResult vornak = RunProgram(VornakPath, {c.name}, In(scratch));
        ProgramResult quiben = RunProgram(QuibenPath, {c.name}, In(scratch));
        EXPECT_EQ(vornak.status, 0);
        EXPECT_EQ(vornak.console, "\r\nFile not found: " + c.shown + "\r\n");
        EXPECT_EQ(quiben.status, 0);
        EXPECT_EQ(quiben.console, "File not found " + c.shown + "\r\n");
        EXPECT_EQ(vornak.output + quiben.output, "");
    }
}

// A long name reaches the console in several transfers, and a character may be split between two
// of them: it is painted whole, or as one "?" when it is a C1 control or U+2028. Each shift of
// the group moves the transfer boundary to another of its bytes.
TEST(ConsolePlainMode, CharactersSplitAcrossTransfers) {
    const std::string group = "\xE2\x82\xAC"
                              "\xC2\x9B"
                              "\xC3\xA9"
                              "\xE2\x80\xA8";
    const std::string painted_group = "\xE2\x82\xAC?\xC3\xA9?";
    ScratchDirectory scratch;
    for (std::size_t shift = 0; shift < group.size(); ++shift) {
        SCOPED_TRACE(shift);
        std::string name(shift, 'a'), painted(shift, 'a');
        for (int i = 0; i < 30; ++i) {
            name += group;
            painted += painted_group;
        }
        ProgramResult run = RunProgram(VornakPath, {name}, In(scratch));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, "\r\nFile not found: " + painted + "\r\n")
            << testing::PrintToString(run.console);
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

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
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
        {"C1 controls", 40,
         "a\x9B"
         "2J\xC2\x9B"
         "2J\xC2\xA0",
         Grey + CrLf + "File not found: a?2J?2J\xC2\xA0" + CrLf + Reset},
        // Each "?" for a C1 control takes one column: 24 of them fill the row, 30 wrap once.
        {"C1 controls to the width", 40, Repeated("\xC2\x9B", 24),
         Grey + CrLf + "File not found: " + std::string(24, '?') + CrLf + CrLf + Reset},
        {"C1 controls wrap", 40, Repeated("\x9B", 30),
         Grey + CrLf + "File not found: " + std::string(24, '?') + CrLf + std::string(6, '?') +
             CrLf + Reset},
        // The row breaks in front of the "?" that no longer fits, not inside its sequence.
        {"C1 control past the width", 40, std::string(24, 'x') + "\xC2\x9B",
         Grey + CrLf + "File not found: " + std::string(24, 'x') + CrLf + "?" + CrLf + Reset},
        // 127 bytes and the euro sign fill the first transfer and one more byte: the sign still
        // takes one column.
        {"character across transfers", 40, std::string(127, 'e') + "\xE2\x82\xAC",
         Grey + CrLf + "File not found: " + std::string(24, 'e') + CrLf + std::string(40, 'e') +
             CrLf + std::string(40, 'e') + CrLf + std::string(23, 'e') + "\xE2\x82\xAC" + CrLf +
             Reset},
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

// SPDX-License-Identifier: BSD-2-Clause
// What the programs paint on DOS's text screen, cell by cell with its attribute, and where they
// leave the cursor: every message, the help screen and the usage lines. The harness fills the
// screen with '.' first and puts the cursor at the start of a row.
#include "dosbox_batch.h"
#include "help_screen.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

constexpr std::uint8_t LightGreyOnBlack = 0x07;
// Stands for the copyright line, whose wording is free and whose length is not.
const std::string Copyright = "<copyright>";
constexpr std::size_t CopyrightLength = 73;

struct MessageCase {
    std::string label;
    DosCase run;
    std::vector<std::string> painted; // each line ends with CR LF, except the last if it is ""
    std::uint8_t attribute;           // what the lines are painted in
    TreeContents after;               // the case's directory afterwards
};

// The lines as painted over the harness's screen; the copyright line takes the recorded text.
PredictedScreen Predict(const MessageCase& c, const ScreenRecord& record, bool cleared) {
    PredictedScreen screen('.', c.run.attribute, c.run.row);
    if (cleared)
        screen.Clear(c.attribute);
    for (std::size_t i = 0; i < c.painted.size(); ++i) {
        std::string line = c.painted[i];
        if (line == Copyright && record.present) {
            line.clear();
            for (std::size_t column = 0; column < CopyrightLength; ++column)
                line += static_cast<char>(
                    record.cells[static_cast<std::size_t>(screen.cursor_row * 80) + column] & 0xFF);
            EXPECT_NE(line.back(), ' ') << "the copyright line is " << CopyrightLength << " wide";
        }
        screen.Paint(line, c.attribute);
        if (i + 1 < c.painted.size() || !line.empty())
            screen.Paint("\r\n", c.attribute);
    }
    return screen;
}

void ExpectMessages(const std::vector<MessageCase>& cases, bool cleared = false) {
    std::vector<DosCase> runs;
    for (const MessageCase& c : cases)
        runs.push_back(c.run);
    std::vector<DosOutcome> outcomes = RunUnderDos(runs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const DosOutcome& outcome = outcomes[i];
        EXPECT_EQ(outcome.screen.exit_code, 0);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(ScreenDifferences(outcome.screen, Predict(cases[i], outcome.screen, cleared)),
                  "");
        EXPECT_EQ(outcome.files, cases[i].after);
    }
}

MessageCase Vornak(std::string label, std::string tail, TreeContents files, std::string message,
                   int row = 2) {
    DosCase run{.program = "VORNAK.COM", .tail = " " + tail, .files = files, .row = row};
    return {label, run, {"", message}, LightGreyOnBlack, files};
}

TEST(DosMessages, VornakPaintsEachMessageInLightGreyOnItsOwnLine) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    const TreeContents text = {{"TEXT.TXT", "a\n"}};
    const TreeContents working = {{"TEXT.$$$", "w\n"}};
    const TreeContents both = {{"TEXT.TXT", "a\n"}, {"TEXT.$$$", "w\n"}};
    // 16 bytes of "File not found: " and 64 of name fill a row exactly; 70 go beyond it.
    const std::string fills_row = "\\" + std::string(59, 'A') + ".TXT";
    const std::string wider = "\\" + std::string(65, 'B') + ".TXT";
    std::vector<MessageCase> cases = {
        Vornak("missing input", "NOFILE.TXT", {}, "File not found: NOFILE.TXT"),
        Vornak("missing append file", "TEXT.TXT NOFILE.ADD /B", text, "File not found: NOFILE.ADD"),
        Vornak("input is a device", "NUL", {}, "File not found: NUL"),
        Vornak("a wildcard name", "*.TXT", text, "File not found: *.TXT"),
        Vornak("a wildcard character", "TEXT.TX?", text, "File not found: TEXT.TX?"),
        Vornak("input is its own working file", "TEXT.$$$", working,
               "Input is its own working file: TEXT.$$$"),
        Vornak("append file is the working file", "TEXT.TXT TEXT.$$$ /B", both,
               "Append file is the working file: TEXT.$$$"),
        Vornak("bytes from 7Fh up are glyphs of their own", "\x9B\xFF\x7F\xB0.TXT", {},
               "File not found: \x9B\xFF\x7F\xB0.TXT"),
        Vornak("a message as wide as the screen leaves an empty row", fills_row, {},
               "File not found: " + fills_row),
        Vornak("a wider message goes on in the next row", wider, {}, "File not found: " + wider),
        Vornak("line ends on the bottom row move the screen up", "NOFILE.TXT", {},
               "File not found: NOFILE.TXT", 24),
    };
    DosCase directory{.program = "VORNAK.COM", .tail = " SUB", .directories = {"SUB"}};
    cases.push_back({"input is a directory",
                     directory,
                     {"", "File not found: SUB"},
                     LightGreyOnBlack,
                     {{"SUB", "<dir>"}}});
    ExpectMessages(cases);
}

TEST(DosMessages, QuibenPaintsInTheColoursUnderTheCursorWithoutBlink) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    auto quiben = [](std::string label, std::string tail, TreeContents files,
                     std::vector<std::string> lines) {
        DosCase run{.program = "QUIBEN.COM", .tail = tail, .files = files, .attribute = 0x9E};
        return MessageCase{label, run, lines, 0x1E, files};
    };
    const TreeContents description = {{"FILE_ID.DIZ", "old\r\n"}};
    const TreeContents working = {{"FILE_ID.$$$", "w\r\n"}};
    ExpectMessages({
        quiben("usage", "", {},
               {"", "Quiben: Version 1.0 BETA", Copyright, "", "Usage: QUIBEN <FileName.TXT>"}),
        quiben("missing input", " NOFILE.TXT", {}, {"File not found NOFILE.TXT"}),
        quiben("input is the description", " FILE_ID.DIZ", description,
               {"Input file is FILE_ID.DIZ itself: FILE_ID.DIZ"}),
        quiben("the description by another name", " .\\FILE_ID.DIZ", description,
               {"Input file is FILE_ID.DIZ itself: .\\FILE_ID.DIZ"}),
        quiben("input is the working file", " FILE_ID.$$$", working,
               {"Input file is FILE_ID.$$$ itself: FILE_ID.$$$"}),
    });
}

TEST(DosHelpScreen, ClearedInLightGreyOnBlackWithFourteenLines) {
    if (auto reason = DosRunsUnavailable())
        GTEST_SKIP() << *reason;
    std::vector<std::string> lines(HelpLines.begin(), HelpLines.end());
    lines[CopyrightLine] = Copyright;
    ASSERT_EQ(lines.size(), 14u);
    // Whatever the attribute under the cursor, and wherever the cursor is.
    std::vector<MessageCase> cases;
    for (std::uint8_t attribute : {0x1E, 0xCF})
        for (int row : {2, 24}) {
            DosCase run{.program = "VORNAK.COM", .tail = "", .attribute = attribute, .row = row};
            cases.push_back(
                {"attribute " + std::to_string(attribute) + ", row " + std::to_string(row),
                 run,
                 lines,
                 LightGreyOnBlack,
                 {}});
        }
    ExpectMessages(cases, true);
}

} // namespace

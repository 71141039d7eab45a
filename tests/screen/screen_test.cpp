// SPDX-License-Identifier: BSD-2-Clause
// What a person sees: vornak runs on the pseudo-terminal of a detached tmux pane of fixed size,
// and the pane's cells (text and colours) are read back with capture-pane.

#include "help_screen.h"
#include "program_launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string FindTmux() {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string candidate = directory + "/tmux";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// One cell row of the pane: its characters and, per character, the colours it is drawn in.
struct ScreenRow {
    std::string text;
    std::vector<std::string> colours; // "foreground/background", SGR numbers or "default"
};

// Follows the SGR sequences that capture-pane -e puts in front of changed cells.
std::vector<ScreenRow> ParseCapture(const std::string& capture) {
    std::vector<ScreenRow> rows(1);
    std::string foreground = "default", background = "default";
    for (std::size_t i = 0; i < capture.size(); ++i) {
        char c = capture[i];
        if (c == '\n') {
            rows.emplace_back();
        } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
            std::size_t end = capture.find('m', i);
            std::vector<int> codes;
            std::stringstream parameters(capture.substr(i + 2, end - i - 2));
            std::string code;
            while (std::getline(parameters, code, ';'))
                codes.push_back(code.empty() ? 0 : std::stoi(code));
            if (codes.empty())
                codes.push_back(0);
            for (int value : codes) {
                if (value == 0) {
                    foreground = background = "default";
                } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
                    foreground = std::to_string(value);
                } else if (value == 39) {
                    foreground = "default";
                } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
                    background = std::to_string(value);
                } else if (value == 49) {
                    background = "default";
                } else {
                    // Bold, blink, extended colours: none belongs on these screens.
                    foreground += "+" + std::to_string(value);
                }
            }
            i = end;
        } else {
            rows.back().text += c;
            rows.back().colours.push_back(foreground + "/" + background);
        }
    }
    if (rows.back().text.empty())
        rows.pop_back();
    return rows;
}

// The rows' texts, without the empty rows below the last one written.
std::vector<std::string> RowTexts(const std::vector<ScreenRow>& rows) {
    std::vector<std::string> texts;
    for (const ScreenRow& row : rows)
        texts.push_back(row.text);
    while (!texts.empty() && texts.back().empty())
        texts.pop_back();
    return texts;
}

// A tmux server on a socket of its own, with one detached session of fixed size.
class TmuxPane {
  public:
    TmuxPane(const std::string& tmux, const ScratchDirectory& scratch)
        : tmux_(tmux), socket_(scratch / "tmux.socket"), directory_(scratch.path()) {}
    ~TmuxPane() { Tmux({"kill-server"}); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool Start(int columns, int rows, const std::string& shell_command) {
        // The command ends in a long sleep so the pane stays for capture-pane after the run.
        ProgramResult result =
            Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
                  "-c", directory_, "sh -c " + Quoted(shell_command + "; sleep 60")});
        return result.status == 0;
    }

    // Captures until the pane shows the text, or gives up after the timeout with the last capture.
    std::string CaptureWhenShown(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string capture;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // -e: colours as SGR sequences; -N: blanks that were painted stay at a row's end.
            capture = Tmux({"capture-pane", "-p", "-e", "-N"}).output;
            if (capture.find(text) != std::string::npos)
                return capture;
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "the pane never showed \"" << text << "\"; last capture:\n" << capture;
        return capture;
    }

  private:
    ProgramResult Tmux(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-S", socket_, "-f", "/dev/null"});
        return RunProgram(tmux_, arguments);
    }

    std::string tmux_, socket_, directory_;
};

class Screen : public ::testing::Test {
  protected:
    void SetUp() override {
        tmux_ = FindTmux();
        if (tmux_.empty())
            GTEST_SKIP() << "tmux is not installed; the screen tests need a terminal emulator";
        unsetenv("TMUX"); // a surrounding tmux session must not be taken for ours
    }

    std::string tmux_;
};

TEST_F(Screen, HelpScreenClearsTheScreenAndShowsFourteenLinesInLightGreyOnBlack) {
    ScratchDirectory scratch;
    TmuxPane pane(tmux_, scratch);
    // Junk on the screen in other colours, left active, as a shell might leave them.
    ASSERT_TRUE(pane.Start(80, 25,
                           "printf '\\033[31;44mjunk on the screen\\njunk\\n'; " +
                               Quoted(VornakPath) + "; echo status=$?"));
    std::vector<ScreenRow> rows = ParseCapture(pane.CaptureWhenShown("status="));
    ASSERT_GE(rows.size(), HelpLines.size() + 1);
    for (std::size_t row = 0; row < HelpLines.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        if (row == CopyrightLine) {
            EXPECT_EQ(rows[row].text.size(), 73u) << rows[row].text;
            for (char c : rows[row].text)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << rows[row].text;
        } else {
            EXPECT_EQ(rows[row].text, HelpLines[row]);
        }
        for (const std::string& colours : rows[row].colours)
            EXPECT_EQ(colours, "37/40") << rows[row].text;
    }
    EXPECT_EQ(rows[HelpLines.size()].text, "status=0");
    for (const ScreenRow& row : rows)
        EXPECT_EQ(row.text.find("junk"), std::string::npos) << row.text;
}

TEST_F(Screen, MessageWiderThanTheScreenWrapsAndOneAsWideLeavesAnEmptyRow) {
    ScratchDirectory scratch;
    TmuxPane pane(tmux_, scratch);
    const std::string wider = "abcdefghijklmnopqrstuvwxyz0123"; // 46 columns with the message
    const std::string as_wide = "ABCDEFGHIJKLMN";               // exactly 30
    std::string vornak = Quoted(VornakPath);
    ASSERT_TRUE(pane.Start(30, 12,
                           vornak + " " + wider + "; first=$?; " + vornak + " " + as_wide +
                               "; echo status=$first,$?"));
    const std::vector<std::string> texts = RowTexts(ParseCapture(pane.CaptureWhenShown("status=")));
    const std::vector<std::string> expected = {
        "",           "File not found: abcdefghijklmn", "opqrstuvwxyz0123",
        "",           "File not found: ABCDEFGHIJKLMN", "",
        "status=0,0",
    };
    EXPECT_EQ(texts, expected);
}

// A name that carries a CR, a forged line and an LF: on the screen each control is one "?", and
// the message keeps its own rows, with no row of the forged text.
TEST_F(Screen, ControlsInANameNeitherMoveTheCursorNorForgeALine) {
    ScratchDirectory scratch;
    TmuxPane pane(tmux_, scratch);
    const std::string name = R"sh("$(printf 'NOTES.TXT\rFile converted OK\nX')")sh";
    ASSERT_TRUE(pane.Start(60, 12,
                           Quoted(VornakPath) + " " + name + "; first=$?; " + Quoted(QuibenPath) +
                               " " + name + "; echo status=$first,$?"));
    const std::vector<std::string> texts = RowTexts(ParseCapture(pane.CaptureWhenShown("status=")));
    const std::vector<std::string> expected = {
        "",
        "File not found: NOTES.TXT?File converted OK?X",
        "File not found NOTES.TXT?File converted OK?X",
        "status=0,0",
    };
    EXPECT_EQ(texts, expected);
}

// Away from a terminal the console passes the bytes on as they are: no escape sequences, and
// every line, the blank at the end of the last one included, ends in CR LF.
TEST(HelpText, WithoutATerminalIsTheFourteenLinesByteForByte) {
    ProgramResult result = RunProgram(VornakPath, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = result.console.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(result.console.substr(start, end - start));
    EXPECT_EQ(start, result.console.size()) << "bytes after the last line end";
    ASSERT_EQ(lines.size(), HelpLines.size()) << result.console;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == CopyrightLine)
            EXPECT_EQ(lines[i].size(), 73u) << lines[i];
        else
            EXPECT_EQ(lines[i], HelpLines[i]);
    }
}

} // namespace

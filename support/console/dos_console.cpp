// SPDX-License-Identifier: BSD-2-Clause
// The console on DOS: paints on the text screen through the display adapter's services, in the
// place of the terminal console (console.cpp) of the other hosts: the console layer's source in
// the DOS build.
//
// Every byte is a cell of its own: a carriage return moves the cursor to the window's left edge,
// a line feed one row down (moving the contents up on the bottom row), and every other byte,
// control bytes included, is painted as the screen glyph of its value. Nothing here can steer the
// screen, so no byte needs to be masked. The cursor and the attribute are kept here and read
// back from the adapter only at the start.
#include "console.h"

#include "host.h"
#include "run_end.h"
#include "video.h"

#include <csignal>

extern "C" [[noreturn]] void DosBreakRequested();

namespace {

constexpr int BreakExitStatus = 255;
constexpr std::uint8_t TextMode80 = 3;
constexpr std::uint8_t DefaultRows = 25;

struct ScreenState {
    std::uint8_t page;
    std::uint8_t right, bottom; // the window is the whole screen: left and top are 0
    std::uint8_t column, row;
    std::uint8_t attribute;
    volatile std::sig_atomic_t break_pending;
};

ScreenState Screen;

bool IsTextMode(std::uint8_t mode) {
    return mode <= 3 || mode == 7;
}

void LineFeed() {
    if (Screen.row < Screen.bottom) {
        ++Screen.row;
        return;
    }
    host::video::ScrollUp(1, Screen.attribute, 0, 0, Screen.right, Screen.bottom);
}

void PaintByte(unsigned char byte) {
    if (byte == 0x0D) {
        Screen.column = 0;
    } else if (byte == 0x0A) {
        LineFeed();
    } else {
        host::video::SetCursor(Screen.page, Screen.column, Screen.row);
        host::video::WriteCell(Screen.page, byte, Screen.attribute);
        if (Screen.column < Screen.right) {
            ++Screen.column;
        } else {
            Screen.column = 0;
            LineFeed();
        }
    }
}

void Paint(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        PaintByte(bytes[i]);
    host::video::SetCursor(Screen.page, Screen.column, Screen.row);
}

void ActOnBreak() {
    if (!Screen.break_pending)
        return;
    Screen.break_pending = 0;
    host::DiscardTerminalInput(host::StandardInputHandle);
    static constexpr unsigned char BreakLine[] = {'^', 'C', 0x0D, 0x0A};
    Paint(BreakLine, sizeof BreakLine);
    EndRunFromBelow(BreakExitStatus);
}

} // namespace

void ConsoleStart() {
    Screen = {};
    host::video::Mode mode = host::video::GetMode();
    if (!IsTextMode(mode.number)) {
        host::video::SetMode(TextMode80);
        mode = host::video::GetMode();
    }
    std::uint8_t rows = host::video::Rows();
    if (rows == 0)
        rows = DefaultRows;
    Screen.page = mode.page;
    Screen.right = static_cast<std::uint8_t>(mode.columns - 1);
    Screen.bottom = static_cast<std::uint8_t>(rows - 1);
    host::video::GetCursor(Screen.page, &Screen.column, &Screen.row);
    Screen.attribute = host::video::AttributeAtCursor(Screen.page) & 0x7F;
    host::InstallBreakHandler(&Screen.break_pending);
}

void SetTextAttribute(std::uint8_t attribute) {
    Screen.attribute = attribute;
}

void ClearScreen() {
    host::video::ScrollUp(0, Screen.attribute, 0, 0, Screen.right, Screen.bottom);
    Screen.column = Screen.row = 0;
    host::video::SetCursor(Screen.page, 0, 0);
}

void PaintConsole(const unsigned char* bytes, std::size_t count) {
    Paint(bytes, count);
    ActOnBreak();
}

void ConsoleClosed() {
    ActOnBreak();
}

// The screen keeps what was painted, and the attribute is not put back.
void ConsoleFinish() {}

// DOS's break request (int 23h, start.S): the run ends at once, without a text of its own. It
// may come in the middle of the file work, so what the run created goes first, as after a
// failure.
void DosBreakRequested() {
    host::RemoveCreatedFiles();
    EndRunFromBelow(BreakExitStatus);
}

// SPDX-License-Identifier: BSD-2-Clause
// The screen roles on DOS: the display adapter's services (int 10h). Part of the DOS host layer.
//
// Standard error is the console, which a command line cannot redirect, so the console always
// paints on the text screen. The screen is the whole window of the active display page, which
// DisplayMode learns and ScreenSize measures; the console asks for both when it starts.
#include "dos_calls.h"
#include "host.h"

namespace host::screen {
namespace {

using dos::CallVideo;
using dos::Registers;

constexpr std::uint8_t DefaultRows = 25;

struct AdapterState {
    std::uint8_t page; // the active display page
    std::uint8_t right, bottom;
};

AdapterState Adapter;

std::uint16_t Word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint8_t High(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}

std::uint8_t Low(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}

// AH=0Fh: the mode in AL, the columns in AH, the active page in BH.
Registers ModeRegisters() {
    Registers r{};
    r.ax = 0x0F00;
    CallVideo(r);
    return r;
}

// The font information service (AX=1130h) answers the rows less one in DL on EGA and later
// adapters; one without it leaves DL as it was, 0 here, and has 25.
std::uint8_t Rows() {
    Registers r{};
    r.ax = 0x1130;
    CallVideo(r);
    return Low(r.dx) == 0 ? DefaultRows : static_cast<std::uint8_t>(Low(r.dx) + 1);
}

// Moves the window's contents up by `rows` and blanks the rows that come free in the attribute;
// 0 rows blanks the whole window (AH=06h).
void ScrollWindow(std::uint8_t rows, int attribute) {
    Registers r{};
    r.ax = Word(0x06, rows);
    r.bx = Word(static_cast<std::uint8_t>(attribute), 0);
    r.cx = 0;
    r.dx = Word(Adapter.bottom, Adapter.right);
    CallVideo(r);
}

} // namespace

bool IsScreen() {
    return true;
}

std::uint8_t DisplayMode() {
    Registers r = ModeRegisters();
    Adapter.page = High(r.bx);
    return Low(r.ax);
}

// AH=00h.
void SetDisplayMode(std::uint8_t mode) {
    Registers r{};
    r.ax = mode;
    CallVideo(r);
    Adapter.page = High(ModeRegisters().bx);
}

Size ScreenSize() {
    std::uint8_t columns = High(ModeRegisters().ax);
    std::uint8_t rows = Rows();
    Adapter.right = static_cast<std::uint8_t>(columns - 1);
    Adapter.bottom = static_cast<std::uint8_t>(rows - 1);
    return {columns, rows};
}

// AH=02h.
void PlaceCursor(int column, int row) {
    Registers r{};
    r.ax = 0x0200;
    r.bx = Word(Adapter.page, 0);
    r.dx = Word(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    CallVideo(r);
}

// AH=03h.
bool ReadCursor(int* column, int* row) {
    Registers r{};
    r.ax = 0x0300;
    r.bx = Word(Adapter.page, 0);
    CallVideo(r);
    *column = Low(r.dx);
    *row = High(r.dx);
    return true;
}

// AH=08h, without the blink bit: the run paints nothing blinking unless it asks to.
bool AttributeAtCursor(std::uint8_t* attribute) {
    Registers r{};
    r.ax = 0x0800;
    r.bx = Word(Adapter.page, 0);
    CallVideo(r);
    *attribute = High(r.ax) & 0x7F;
    return true;
}

// Every byte is a cell: one character with its attribute at the cursor, which does not move
// (AH=09h, CX=1).
void WriteCell(const unsigned char* bytes, std::size_t, int attribute) {
    Registers r{};
    r.ax = Word(0x09, bytes[0]);
    r.bx = Word(Adapter.page, static_cast<std::uint8_t>(attribute));
    r.cx = 1;
    CallVideo(r);
}

void ScrollUp(int rows, int attribute) {
    ScrollWindow(static_cast<std::uint8_t>(rows), attribute);
}

void Clear(int attribute) {
    ScrollWindow(0, attribute);
    PlaceCursor(0, 0);
}

// The adapter paints at once.
void Show() {}

// The screen keeps what was painted, and the attribute is not put back.
void FinishScreen() {}

} // namespace host::screen

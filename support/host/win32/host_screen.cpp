// SPDX-License-Identifier: BSD-2-Clause
// The screen roles on a Windows console: the console's own calls on standard error's screen
// buffer. Characters go in through the wide calls, so the console's code pages are never changed.
//
// Positions are the buffer's, and the screen is the whole buffer, which the console's own
// writing scrolls at its last row too. A cell is written with its attribute in place, so the
// console's text attribute, which others write in, is never changed; the cursor is moved only
// when a paint is shown. A clear blanks the window's rows and homes the cursor to the window's
// top left corner.
#include "character_cells.h"
#include "handle_table.h"
#include "host.h"
#include "wtf8.h"

#include <windows.h>

namespace host::screen {
namespace {

COORD Cursor;
bool CursorMoved;

constexpr wchar_t ZeroWidthSpace = 0x200B;

HANDLE Output() {
    return table::SystemHandle(StandardErrorHandle);
}

bool Measure(CONSOLE_SCREEN_BUFFER_INFO* info) {
    return ::GetConsoleScreenBufferInfo(Output(), info) != 0;
}

// The attribute to paint in: the given one, or the console's own.
WORD ConsoleAttribute(int attribute) {
    if (attribute != OwnColours)
        return static_cast<WORD>(attribute);
    CONSOLE_SCREEN_BUFFER_INFO info;
    return Measure(&info) ? info.wAttributes : 0x07;
}

} // namespace

bool IsScreen() {
    DWORD mode = 0;
    return ::GetConsoleMode(Output(), &mode) != 0;
}

std::uint8_t DisplayMode() {
    return TextMode80;
}

void SetDisplayMode(std::uint8_t) {}

Size ScreenSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Measure(&info))
        return {0, 0};
    return {info.dwSize.X, info.dwSize.Y};
}

void PlaceCursor(int column, int row) {
    Cursor = COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)};
    CursorMoved = true;
}

bool ReadCursor(int* column, int* row) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Measure(&info))
        return false;
    Cursor = info.dwCursorPosition;
    *column = Cursor.X;
    *row = Cursor.Y;
    return true;
}

// The attribute the console writes text in.
bool AttributeAtCursor(std::uint8_t* attribute) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Measure(&info))
        return false;
    *attribute = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
    return true;
}

// A cell takes one UTF-8 character, which the wide call writes whatever the console's code page:
// its one or two UTF-16 units (a pair) in the cell. Bytes of no character are a "?". A character
// two cells wide covers the next cell too, and takes its attribute there. A console that keeps one
// unit a cell (wine's) holds it in the first cell alone, and shows the terminal a row cell by cell
// as if each took one column: the zero-width space that follows it in the same call fills the
// second cell there, so that the row's cells and the terminal's columns stay in step. Where the
// character covers both cells, that space lands where the next character goes.
void WriteCell(const unsigned char* bytes, std::size_t count, int attribute) {
    wchar_t units[4];
    std::size_t length = 0;
    if (wtf8::Decode({reinterpret_cast<const char*>(bytes), count}, units, 3, &length) != 0 ||
        length == 0) {
        units[0] = L'?';
        length = 1;
    }
    char32_t character = units[0];
    if (length == 2)
        character = 0x10000 + ((character - 0xD800) << 10) + (units[1] - 0xDC00);
    DWORD cells = static_cast<DWORD>(CellsOf(character));
    if (cells == 2)
        units[length++] = ZeroWidthSpace;
    DWORD done = 0;
    ::WriteConsoleOutputCharacterW(Output(), units, static_cast<DWORD>(length), Cursor, &done);
    WORD colours[2];
    colours[0] = colours[1] = ConsoleAttribute(attribute);
    ::WriteConsoleOutputAttribute(Output(), colours, cells, Cursor, &done);
}

void ScrollUp(int rows, int attribute) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Measure(&info))
        return;
    SMALL_RECT buffer{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                      static_cast<SHORT>(info.dwSize.Y - 1)};
    CHAR_INFO blank{};
    blank.Char.AsciiChar = ' ';
    blank.Attributes = ConsoleAttribute(attribute);
    ::ScrollConsoleScreenBufferA(Output(), &buffer, nullptr, COORD{0, static_cast<SHORT>(-rows)},
                                 &blank);
}

void Clear(int attribute) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Measure(&info))
        return;
    SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(rows);
    COORD top{0, info.srWindow.Top};
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(Output(), ' ', cells, top, &done);
    ::FillConsoleOutputAttribute(Output(), ConsoleAttribute(attribute), cells, top, &done);
    PlaceCursor(info.srWindow.Left, info.srWindow.Top);
    Show();
}

void Show() {
    if (!CursorMoved)
        return;
    CursorMoved = false;
    ::SetConsoleCursorPosition(Output(), Cursor);
}

// The console's text attribute was never changed.
void FinishScreen() {}

} // namespace host::screen

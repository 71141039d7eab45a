// SPDX-License-Identifier: BSD-2-Clause
// The display adapter's services (int 10h) that the console uses. Part of the DOS host layer.
#pragma once

#include <cstdint>

namespace host::video {

struct Mode {
    std::uint8_t number;
    std::uint8_t columns;
    std::uint8_t page; // the active display page
};

Mode GetMode();               // AH=0Fh
void SetMode(std::uint8_t m); // AH=00h, which clears the screen
// Rows of the text screen: EGA and later adapters report them (AX=1130h); 0 where none does.
std::uint8_t Rows();
void GetCursor(std::uint8_t page, std::uint8_t* column, std::uint8_t* row); // AH=03h
void SetCursor(std::uint8_t page, std::uint8_t column, std::uint8_t row);   // AH=02h
// The attribute of the cell under the cursor (AH=08h).
std::uint8_t AttributeAtCursor(std::uint8_t page);
// One character with its attribute at the cursor, which does not move (AH=09h, CX=1).
void WriteCell(std::uint8_t page, unsigned char character, std::uint8_t attribute);
// Moves the window's contents up by `rows` and blanks the rows that come free in the attribute;
// 0 rows blanks the whole window (AH=06h).
void ScrollUp(std::uint8_t rows, std::uint8_t attribute, std::uint8_t left, std::uint8_t top,
              std::uint8_t right, std::uint8_t bottom);

} // namespace host::video

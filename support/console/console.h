// SPDX-License-Identifier: BSD-2-Clause
// The console behind ConsoleOut: paints on standard error, which the shell's ">" leaves alone.
//
// When standard error is a screen, it paints through the host's screen roles (host.h): it keeps
// its own record of the cursor and the attribute, wraps at the right edge, scrolls at the bottom,
// and shows a break as "^C". Anywhere else it passes the bytes on unchanged. How bytes become
// cells is the host's. On a terminal or a Windows console a control byte other than CR and LF is
// painted as "?", so a file name cannot send a raw control sequence to the terminal. The C1
// controls count: a byte 0x80-0x9F outside a well-formed UTF-8 sequence, and U+0080-U+009F as
// UTF-8 (C2 80 - C2 9F), are one "?" each, in one cell. Well-formed UTF-8 otherwise passes, one
// cell a character, also when a transfer ends inside a character: its bytes wait for the rest.
// A sequence that breaks off is painted byte by byte: its lead as it is, in a cell, its
// continuation bytes as strays. A stray byte 0xA0-0xBF passes and takes no cell of its own. On a
// Windows console a character shown two cells wide takes two, and one that would stick out of the
// row goes to the next. On DOS every byte but CR and LF is a cell, painted as the screen glyph of
// its value.
#pragma once

#include <cstddef>
#include <cstdint>

// Measures the screen, reads its cursor and attribute where the host can, and routes the break
// key to the break-pending flag.
void ConsoleStart();

void SetTextAttribute(std::uint8_t attribute);
void ClearScreen();

// Paints bytes that ConsoleOut transferred. Then, if a break is pending, paints "^C" and a line
// end and ends the run with status 255 (EndRunFromBelow): the call then does not return.
void PaintConsole(const unsigned char* bytes, std::size_t count);
// ConsoleOut was closed: the last break test, which may end the run as PaintConsole does.
void ConsoleClosed();
// The run's painting is over: the screen's colours go back where the run changed them.
void ConsoleFinish();

// SPDX-License-Identifier: BSD-2-Clause
// The console behind ConsoleOut: paints on standard error, which the shell's ">" leaves alone.
//
// On a terminal it keeps its own cursor column and wraps at the right edge by sending CR LF, and
// turns colour attributes into SGR sequences. Anywhere else it passes the bytes on unchanged,
// without escape sequences. In both modes a control byte other than CR and LF is painted as "?",
// so a file name cannot send a raw control sequence to the terminal. The C1 controls count: a
// byte 0x80-0x9F outside a well-formed UTF-8 sequence, and U+0080-U+009F as UTF-8 (C2 80 -
// C2 9F), are one "?" each, in one cell. Well-formed UTF-8 otherwise passes, one cell a character,
// also when a transfer ends inside a character: its bytes wait for the rest. A sequence that
// breaks off is painted byte by byte: its lead as it is, in a cell, its continuation bytes as
// strays. A stray byte 0xA0-0xBF passes and takes no cell of its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Measures the screen and routes the break key to the break-pending flag.
void ConsoleStart();

void SetTextAttribute(std::uint8_t attribute);
void ClearScreen();

// Paints bytes that ConsoleOut transferred. Then, if a break is pending, paints "^C" and a line
// end and ends the run with status 255 (EndRunFromBelow): the call then does not return.
void PaintConsole(const unsigned char* bytes, std::size_t count);
// ConsoleOut was closed: the last break test, which may end the run as PaintConsole does.
void ConsoleClosed();
// Puts the terminal's colours back if the run changed them.
void ConsoleFinish();

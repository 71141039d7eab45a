// SPDX-License-Identifier: BSD-2-Clause
// The console behind ConsoleOut: paints on standard error, which the shell's ">" leaves alone.
//
// On a terminal it keeps its own cursor column and wraps at the right edge by sending CR LF, and
// turns colour attributes into SGR sequences. Anywhere else it passes the bytes on unchanged,
// without escape sequences. In both modes a control byte other than CR and LF is painted as "?",
// so a file name cannot send a raw control sequence to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

// Measures the screen and routes the break key to the break-pending flag.
void ConsoleStart();

void SetTextAttribute(std::uint8_t attribute);
void ClearScreen();

// Paints bytes that ConsoleOut transferred. Then, if a break is pending, paints "^C" and a line
// end and ends the run with status 255 (EndRun): the call then does not return.
void PaintConsole(const unsigned char* bytes, std::size_t count);
// ConsoleOut was closed: the last break test, which may end the run as PaintConsole does.
void ConsoleClosed();
// Puts the terminal's colours back if the run changed them.
void ConsoleFinish();

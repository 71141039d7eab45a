// The console behind ConsoleOut: paints on standard error, which the shell's ">" leaves alone.
//
// On a terminal it keeps its own cursor column and wraps at the right edge by sending CR LF, and
// turns colour attributes into SGR sequences. Anywhere else it passes the bytes on unchanged,
// without escape sequences. In both modes a control byte other than CR and LF is painted as "?",
// so a file name cannot send a raw control sequence to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

// Binds ConsoleOut and the standard input stream to the console, measures the screen and routes
// the break key to the break-pending flag.
void ConsoleStart();

void SetTextAttribute(std::uint8_t attribute);
void ClearScreen();

// Paints bytes handed on by ConsoleOut, then acts on a pending break.
void PaintConsole(const unsigned char* bytes, std::size_t count);
// ConsoleOut was closed: the last break test.
void ConsoleClosed();
// Puts the terminal's colours back if the run changed them.
void ConsoleFinish();

// The SGR sequence for a colour attribute; returns its length. Exposed for tests.
std::size_t FormatAttribute(std::uint8_t attribute, char* sequence);

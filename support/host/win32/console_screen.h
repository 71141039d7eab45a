// SPDX-License-Identifier: BSD-2-Clause
// Painting on a Windows console. Part of the Win32 host layer.
//
// The console layer speaks to a terminal: it hands over bytes with CR LF line ends, breaks a full
// row with a CR LF of its own, and sets colours, clears and homes with the control sequences
// "ESC [ 0 ; fg ; bg [; 5] m", "ESC [ 0 m", "ESC [ 2 J" and "ESC [ H". On a console these become
// the console's own calls: the bytes are painted with WriteConsoleA, the colours are the attribute
// byte given to SetConsoleTextAttribute, and the clear fills the window's cells with blanks in the
// current attribute. The console itself wraps and scrolls.
#pragma once

#include <cstddef>
#include <windows.h>

namespace host::screen {

// True when the handle is a console screen buffer.
bool IsConsole(HANDLE handle);
void Paint(HANDLE console, const unsigned char* bytes, std::size_t count);

} // namespace host::screen

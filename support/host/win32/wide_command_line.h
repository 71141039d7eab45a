// SPDX-License-Identifier: BSD-2-Clause
// The process's arguments, taken from the wide command line. Part of the Win32 host layer.
//
// The C runtime hands main its arguments in the ANSI code page, where the system puts a
// look-alike or "?" in the place of every character the code page lacks: "Ωmega.txt" would
// arrive as "Omega.txt", a name of another file. The host takes the command line as UTF-16
// instead and splits it exactly as the C runtime splits it for wmain, so that quoting works as it
// always did:
// - The program's name runs to the first blank or tab outside double quotes; its quotes are
//   dropped, and backslashes are plain characters in it.
// - Blanks and tabs outside quotes separate the arguments.
// - A double quote begins or ends a quoted part, and is dropped; inside a quoted part, two
//   double quotes are one literal double quote, and the part goes on.
// - 2n backslashes before a double quote are n backslashes, and the quote acts as above; 2n + 1
//   backslashes before one are n backslashes and a literal double quote; backslashes before
//   anything else are plain characters.
// - A command line that ends inside a quoted part ends its last argument there.
// Each argument is carried as WTF-8 (wtf8.h), so that every name, an unpaired surrogate
// included, reaches the system again as it was typed. No wildcard is expanded.
#pragma once

#include "wtf8.h"

#include <cstddef>

namespace host::wide {

// The longest command line the system hands a process, in UTF-16 units: its counted strings
// hold no more.
inline constexpr std::size_t LineUnits = 32767;

// A split command line: `count` arguments, the program's name the first, each NUL-terminated in
// `bytes`, and a null pointer behind the last, as main takes them. Every argument after the name
// takes a unit and a separator at least, and no unit takes more than three bytes.
struct Arguments {
    int count;
    char* words[LineUnits / 2 + 3];
    char bytes[wtf8::MostBytesPerUnit * LineUnits + LineUnits / 2 + 3];
};

// Splits the NUL-terminated line, of which only the first LineUnits units count.
void SplitCommandLine(const wchar_t* line, Arguments* arguments);

} // namespace host::wide

// SPDX-License-Identifier: BSD-2-Clause
// What the layers above need to know of this host's names, codes and screen, and the rooms of
// the run's record: the DOS host.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// DOS takes a whole name of at most 79 characters (a drive, a 64-character directory and an 8.3
// name fit). Every fixed-capacity text grows with this number, and all of them share one 64 KiB
// segment with the code and the stack.
inline constexpr std::size_t PathLimit = 79;

// Names are bytes in DOS's code page, as typed.
inline constexpr bool NamesCarrySurrogates = false;

// The characters that end a name's directory part: the backslash and a drive's colon. The slash
// is no separator here.
inline constexpr std::string_view PathSeparators = "\\:";

// How much of each part SplitPath keeps: a directory of 64 characters with its drive and the
// 8.3 name's two parts, the extension with its dot.
inline constexpr std::size_t DirPartLimit = 67;
inline constexpr std::size_t NamePartLimit = 8;
inline constexpr std::size_t ExtPartLimit = 4;

// Host error codes are DOS's own (int 21h, carry set, the code in AX).
// DOS has no code of its own for a name that is too long: it is a path that cannot be found.
inline constexpr int NameTooLong = 3;
inline constexpr int PathMissing = 3;
// A sharing violation: with SHARE loaded, another run has the working file open.
inline constexpr int HeldByAnotherProcess = 32;
// DOS tells a full disk by a short write alone, without a code: a write that takes nothing
// answers the number of a disk write that did not fit, which DOS's codes pass through as.
inline constexpr int DiskFull = 101;

// Whether a create never clears away the file the run took as its input (see the POSIX host):
// the layers above look a created name up first instead.
inline constexpr bool CreateSparesTheInput = false;

// What the run's record keeps (run_files.h): DOS's probe closes what it opened and DOS has no
// locks, so the record keeps no accepted or held file here, only what the run created: one file,
// and room for a second.
inline constexpr std::size_t AcceptedRoom = 0;
inline constexpr std::size_t HeldRoom = 0;
inline constexpr std::size_t CreatedRoom = 2;

// The screen is the display adapter's text screen: the cursor moves to the next row as soon as a
// character fills the last column, and every byte but CR and LF is a cell, shown as the glyph of
// its value. Nothing painted can steer the screen.
inline constexpr bool ScreenWrapsAtOnce = true;
inline constexpr bool ScreenMapsEveryByte = true;
inline constexpr bool ScreenCountsWideCharacters = false;
// A screen in a graphics mode is put in the text mode as the run starts, whether or not anything
// is painted: the console sets the screen up at its start.
inline constexpr bool ScreenSetUpAtStart = true;

} // namespace host

// SPDX-License-Identifier: BSD-2-Clause
// What the layers above need to know of this host's names, codes and screen, and the rooms of
// the run's record: the Win32 host.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// Names reach the system's wide calls in their "\\?\" form, of up to 32766 UTF-16 units before
// the terminating NUL. The layers above carry them as WTF-8 (wtf8.h), at most three bytes a unit:
// a name of more bytes than that can never fit, and one whose full path does not fit is refused
// when it is resolved (host_paths.h). No name that fits is ever cut.
inline constexpr std::size_t WidePathUnits = 32766;
inline constexpr std::size_t PathLimit = 3 * WidePathUnits;

// An unpaired surrogate of a name is carried as its own three bytes (ED A0 80 - ED BF BF), which
// the shown form of a name takes for one character.
inline constexpr bool NamesCarrySurrogates = true;

// The characters that end a name's directory part: the backslash, the slash and a drive's colon.
inline constexpr std::string_view PathSeparators = "\\/:";

// SplitPath cuts none of a name's parts.
inline constexpr std::size_t DirPartLimit = std::string_view::npos;
inline constexpr std::size_t NamePartLimit = std::string_view::npos;
inline constexpr std::size_t ExtPartLimit = std::string_view::npos;

// Host error codes are GetLastError's. These are winerror.h's numbers, written out so that the
// layers above never see the system's headers; host_errors.cpp checks them against winerror.h.
inline constexpr int NameTooLong = 206;         // ERROR_FILENAME_EXCED_RANGE
inline constexpr int PathMissing = 3;           // ERROR_PATH_NOT_FOUND
inline constexpr int HeldByAnotherProcess = 32; // ERROR_SHARING_VIOLATION
// What a write that takes nothing answers: the disk is full.
inline constexpr int DiskFull = 112; // ERROR_DISK_FULL

// Whether a create never clears away the file the run took as its input (see the POSIX host):
// the layers above look a created name up first instead.
inline constexpr bool CreateSparesTheInput = false;

// What the run's record keeps (run_files.h): a run probes at most two files and creates one,
// holding a handle or a named object of each of those until it ends; the rooms leave some over
// for the library's tests. It holds the directories its names lie in open too
// (run_directories.h), each under its full path in UTF-16 units.
inline constexpr std::size_t AcceptedRoom = 4;
inline constexpr std::size_t HeldRoom = 4;
inline constexpr std::size_t CreatedRoom = 4;
inline constexpr std::size_t DirectoryRoom = 4;
inline constexpr std::size_t DirectoryPathBytes = (WidePathUnits + 1) * sizeof(wchar_t);

// The screen is a console, which moves the cursor to the next row as soon as a character fills
// the last column; its cells take UTF-8 characters as a terminal's do, controls shown as "?". A
// character that the console shows two cells wide (character_cells.h) takes two.
inline constexpr bool ScreenWrapsAtOnce = true;
inline constexpr bool ScreenMapsEveryByte = false;
inline constexpr bool ScreenCountsWideCharacters = true;
// The console paints from where the cursor was when the run started: the console sets the screen
// up at its start.
inline constexpr bool ScreenSetUpAtStart = true;

} // namespace host

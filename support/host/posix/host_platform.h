// SPDX-License-Identifier: BSD-2-Clause
// What the layers above need to know of this host's names, codes and screen, and the rooms of
// the run's record: the POSIX host.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace host {

// The longest path the host takes, in bytes; no name that fits is ever cut.
inline constexpr std::size_t PathLimit = 4095;

// Names are the system's bytes: three that would encode a surrogate are three bytes of no
// character.
inline constexpr bool NamesCarrySurrogates = false;

// The characters that end a name's directory part.
inline constexpr std::string_view PathSeparators = "/";

// SplitPath cuts none of a name's parts.
inline constexpr std::size_t DirPartLimit = std::string_view::npos;
inline constexpr std::size_t NamePartLimit = std::string_view::npos;
inline constexpr std::size_t ExtPartLimit = std::string_view::npos;

// Host error codes the layers above hand back to the host themselves.
inline constexpr int NameTooLong = ENAMETOOLONG;
// A name whose directory is missing, or is not a directory: every named call answers this
// rather than "file missing", so that the failure names the path.
inline constexpr int PathMissing = ENOTDIR;

// The error code of a created file that another process holds.
inline constexpr int HeldByAnotherProcess = EWOULDBLOCK;

// What a write that takes nothing answers: the disk is full.
inline constexpr int DiskFull = ENOSPC;

// A create never clears away the file the run took as its input: where the input lies at the
// created name, the create fails and the name stays.
inline constexpr bool CreateSparesTheInput = true;

// What the run's record keeps (run_files.h): a run probes at most two files and creates one,
// holding a handle of each of those until it ends; the rooms leave some over for the library's
// tests. It holds the directories its names lie in open too (run_directories.h), each under its
// path with the slash that ends it.
inline constexpr std::size_t AcceptedRoom = 4;
inline constexpr std::size_t HeldRoom = 4;
inline constexpr std::size_t CreatedRoom = 4;
inline constexpr std::size_t DirectoryRoom = 4;
inline constexpr std::size_t DirectoryPathBytes = PathLimit + 1;

// The screen is a terminal: a character in the last column moves the cursor on only when the
// next one comes, and a character of several UTF-8 bytes takes one cell; controls show as "?".
inline constexpr bool ScreenWrapsAtOnce = false;
inline constexpr bool ScreenMapsEveryByte = false;
inline constexpr bool ScreenCountsWideCharacters = false;
// Setting the screen up asks what standard error is and how wide it is, and nothing on it
// changes: the console leaves it to the first paint, so that a run that paints nothing never asks.
inline constexpr bool ScreenSetUpAtStart = false;

} // namespace host

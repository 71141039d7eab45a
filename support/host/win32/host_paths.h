// SPDX-License-Identifier: BSD-2-Clause
// Where the run's names lead, held fixed for the whole run. Part of the Win32 host layer.
//
// A name arrives in the ANSI code page, as the C runtime split the command line. The host turns it
// into its full path in the "\\?\" form, so that the system neither cuts a long name nor reads
// anything into it, and hands that to the wide calls. The directory a name lies in is opened at the
// first call on a name there and stays open, without sharing deletion, for the whole run: while
// the run uses a directory, nobody can rename or remove it, so one run's creates, reads and renames
// never split between two places. The probe's open of a file is kept too, so that the file the
// probe accepted is the one the run reads and takes its permissions from.
#pragma once

#include "host.h"

#include <cstddef>
#include <windows.h>

namespace host::paths {

// The longest "\\?\" path the wide calls take, with its terminating NUL.
inline constexpr std::size_t WidePathSize = 32768;

struct WidePath {
    wchar_t text[WidePathSize];
};

// Resolves the name into *path and opens its directory, or finds it open already. Device names
// such as NUL become their "\\.\" form and lie in no directory. Answers 0, PathMissing when the
// directory is missing or is not one, NameTooLong when the full path does not fit, or the error of
// the conversion or of the directory's open.
int LocateName(const char* name, WidePath* path);
// Keeps the probe's handle of a file accepted under the name; replaces an earlier one. The name
// stays bound to that file until the run itself creates or renames a file under it.
void KeepAccepted(const char* name, HANDLE handle);
void Forget(const char* name);
// The handle of the file accepted under the name, or nullptr.
HANDLE AcceptedHandle(const char* name);
// Keeps a handle open until the process ends: its share mode then outlasts the stream's close and
// the rename.
void HoldUntilExit(HANDLE handle);

} // namespace host::paths

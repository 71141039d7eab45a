// SPDX-License-Identifier: BSD-2-Clause
// Where the run's names lead, held fixed for the whole run. Part of the Win32 host layer.
//
// A name arrives as WTF-8 (wtf8.h), as the host split it from the wide command line. The host turns
// it back into UTF-16, unit for unit, and into its full path in the "\\?\" form, so that the
// system neither cuts a long name nor reads anything into it, and hands that to the wide calls. The
// directory a name lies in is opened at the first call on a name there and stays open, without
// sharing deletion, for the whole run (run_directories.h): while the run uses a directory, nobody
// can rename or remove it, so one run's creates, reads and renames never split between two places.
// The probe's open of a file is kept too (run_files.h), so that the file the probe accepted is the
// one the run reads and takes its permissions from.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace host::paths {

// The longest "\\?\" path the wide calls take, with its terminating NUL: the system's counted
// strings hold 32767 units. A call given room for more can fail where it would fit (wine's full
// path of a drive-relative name does).
inline constexpr std::size_t WidePathSize = WidePathUnits + 1;

struct WidePath {
    wchar_t text[WidePathSize];
};

// Resolves the name into *path and opens its directory, or finds it open already. Device names
// such as NUL become their "\\.\" form and lie in no directory; "\\.\" before a drive path
// ("\\.\C:\UP\B.TXT") names that path, like "\\?\". Answers 0, PathMissing when the directory is
// missing or is not one, NameTooLong when the full path does not fit or one of its components is
// longer than a directory entry holds, ERROR_INVALID_NAME for a name that would reach a file of
// another name (a component that ends in a dot or a blank, outside the "\\?\" form), or the
// error of the conversion or of the directory's open.
int LocateName(const char* name, WidePath* path);
// True for a path that LocateName left in its device form.
bool IsDevicePath(const WidePath& path);
// Puts the entry's own name, as the directory stores it (its long name, in its stored case), in
// place of the path's last component; a missing entry leaves the path as it is. A replace onto
// another spelling of an existing name would give the result the spelling typed, or an 8.3
// alias as its long name: a run changes the bytes, never the name.
int TakeStoredSpelling(WidePath* path);
// 0 when the open handle reaches the file whose directory entry the path names, and not what a
// symbolic link or other reparse point at that entry leads to: the system's final path of the
// handle must be the final path of the entry's directory followed by the entry's own name (its long
// name, in its stored case). ERROR_ACCESS_DENIED when they differ, or the error that stopped the
// comparison. The host never deletes or replaces anything through a handle this refuses.
int CheckLeadsToEntry(const WidePath& path, HANDLE opened);

// One directory entry, whatever name reaches it (an 8.3 alias, another letter case, another path
// form, links on the way to its directory): the volume and file index of its directory and a hash
// of its own name as stored. Found without opening the entry's file.
struct EntryIdentity {
    std::uint32_t volume;
    std::uint64_t directory;
    std::uint64_t name_hash;
};
int IdentifyEntry(const WidePath& path, EntryIdentity* identity);
} // namespace host::paths

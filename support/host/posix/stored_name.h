// SPDX-License-Identifier: BSD-2-Clause
// The name under which a directory stores an entry, for a rename that replaces it. Part of the
// host layer.
//
// A volume that folds letter case (exFAT, NTFS mounted with ignore_case, a case-folding ext4
// directory) finds "N2.TXT" for the entry stored as "n2.txt", and a rename onto "N2.TXT" then
// stores the name as typed: the replace would change the name as well as the bytes. The replace
// therefore goes onto the stored spelling. So does every open of a name the run may replace: FUSE
// keeps one node per spelling, and exfat-fuse fails for good when a rename replaces a file that
// is open under another spelling of its name.
#pragma once

#include "host_paths.h"

#include <sys/stat.h>

namespace host::paths {

// Points `at->base` at the name under which `at->directory` stores the entry that `at->base`
// finds, where that is another spelling (copied into `room`, of NAME_MAX + 1 bytes); leaves it
// alone otherwise. The exact name that is an entry of the directory is its own. Where the volume
// folds letter case only in directories marked to fold it (ext4, f2fs, tmpfs), an unmarked
// directory tells cases apart and nothing is looked up; elsewhere only a name that still finds
// something with its ASCII letters in the other case costs a read of the directory, so on a
// volume that tells cases apart the answer costs two look-ups and no read. Either answer that a
// directory tells cases apart is kept with its handle (run_directories.h), and no later call on a
// name there looks anything up. An entry is
// taken when its name equals `at->base` but for ASCII letter case and it is the same file; on
// FUSE, which may number one file differently under two spellings of its name, the same file is
// one of which both names report the same status otherwise. Where nothing lies at the name, the
// directory cannot be read, or no entry matches, the name stays.
void UseStoredName(NameInDirectory* at, char* room);

} // namespace host::paths

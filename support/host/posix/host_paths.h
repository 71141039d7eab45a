// SPDX-License-Identifier: BSD-2-Clause
// Where the run's names lead, held fixed for the whole run. Part of the host layer.
//
// Another process may rename a directory, swap it for a link, or swap a file for another while a
// run goes on. The host therefore resolves each directory once: the first call on a name opens
// the name's directory, and every later call on a name in that directory goes through the same
// handle (run_directories.h), so that one run's creates, reads and renames never split between
// two places. The probe's open of a file is kept too (run_files.h), so that the file the probe
// accepted is the one the run reads and takes permissions from.
//
// Names are resolved a component at a time, and a symbolic link on the way is followed only when
// it belongs to the running user or to the owner of what it leads to: a link that another user
// planted in a shared directory cannot lead a run to files that user could not read.
#pragma once

#include "host.h"

#include <cerrno>

namespace host::paths {

// The code of a link the walk refuses to follow: such a name leads nowhere for this run.
inline constexpr int LinkRefused = ELOOP;

// A name as the *at calls take it: a directory handle and the last component.
struct NameInDirectory {
    int directory;
    const char* base;
};

// Splits the name at its last "/" and resolves the directory part, or finds it resolved already.
// A name without a directory part lies in the current directory. Answers 0, PathMissing when the
// directory is missing or is not one, LinkRefused, or the error of an open on the way.
int LocateName(const char* name, NameInDirectory* located);

// What a located name leads to, by the link rule, as an O_PATH handle (closed by the caller). For
// a regular file reached, `parent` and `base` (of at least NAME_MAX + 1 bytes) name its last hop:
// the directory handle it was found in, which the caller closes too, and its name there.
struct Reached {
    int object = -1;
    int parent = -1;
    char* base = nullptr;
};
int Resolve(NameInDirectory at, Reached* reached);

} // namespace host::paths

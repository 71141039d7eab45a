// SPDX-License-Identifier: BSD-2-Clause
// Where the run's names lead, held fixed for the whole run. Part of the host layer.
//
// Another process may rename a directory, swap it for a link, or swap a file for another while a
// run goes on. The host therefore resolves each directory once: the first call on a name opens
// the name's directory, and every later call on a name in that directory goes through the same
// handle, so that one run's creates, reads and renames never split between two places. The
// probe's open of a file is kept too, so that the file the probe accepted is the one the run
// reads and takes permissions from.
#pragma once

#include "host.h"

#include <sys/stat.h>

namespace host::names {

// A name as the *at calls take it: a directory handle and the last component.
struct Placed {
    int directory;
    const char* base;
};

// Splits the name at its last "/" and opens the directory part, or finds it open already. A name
// without a directory part lies in the current directory. Answers 0, PathMissing when the
// directory is missing or is not one, or the error of that open.
int Place(const char* name, Placed* placed);

// Keeps the probe's handle of a file accepted under the name; replaces an earlier one. The name
// stays bound to that file until the run itself creates or renames a file under it.
void Accept(const char* name, Handle handle);
void Forget(const char* name);
// The handle of the file accepted under the name, or -1.
Handle AcceptedHandle(const char* name);

// Keeps a handle open until the process ends: a lock on its file then outlasts the stream's close
// and the rename.
void HoldUntilExit(Handle handle);
// Lets go of the run's own hold on the file, if it has one: the run may replace its own file.
void ReleaseHold(const struct stat& file);

} // namespace host::names

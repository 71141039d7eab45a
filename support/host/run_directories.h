// SPDX-License-Identifier: BSD-2-Clause
// The directories the run's names lie in, each held open from the first call on a name there to
// the process's end, so that one run's creates, reads and renames never split between two places
// (see each host's host_paths.h). Part of the host layer, for the hosts that resolve names through
// a directory's handle (POSIX, Win32); the same table on both.
#pragma once

#include "run_files.h"

#include <cstddef>

namespace host::run_directories {

using run_files::SystemValue;

// The handle kept for the directory whose path, in the host's own form, is the `size` bytes at
// `path`; false when none is kept.
bool Find(const void* path, std::size_t size, SystemValue* handle);
// Keeps the handle for the directory at the path. A run names files in at most two directories;
// a process that names more than the table holds (only a test does) gives up the oldest handle,
// which the host closes (run_files::CloseSystemValue). A path longer than the host's
// DirectoryPathBytes is not kept, and its handle is closed at once.
void Keep(const void* path, std::size_t size, SystemValue handle);

// What the host learnt of whether a kept directory tells names that differ only in ASCII letter
// case apart, kept with its handle and given up with it. The answer lasts the run: a directory
// that holds the run's files cannot start folding letter case meanwhile (a directory is made to
// fold only while it is empty). NotAsked for a directory that is not kept.
enum class LetterCase : unsigned char {
    NotAsked,
    Apart,
    // The volume may fold case here: only a look-up of each name's other spelling tells.
    MayFold,
};
LetterCase LetterCaseOf(SystemValue handle);
void NoteLetterCase(SystemValue handle, LetterCase answer);

} // namespace host::run_directories

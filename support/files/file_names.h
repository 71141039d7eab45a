// SPDX-License-Identifier: BSD-2-Clause
// Operations on named files: the probe, the input, the hold, the split, the renames, the
// identity and the permissions.
#pragma once

#include "name_text.h"
#include "text_stream.h"

#include <string_view>

// True only if the name is a regular file that can be opened for reading and writing now. On
// POSIX the name is followed by the link rule: a symbolic link on the way counts only when it
// belongs to the running user or to the owner of what it leads to; a device, FIFO or directory is
// never opened. On Win32 a read-only file, a directory or a device answers false, and the probe's
// open shares reading and writing with others. Nothing is read or written, and PendingError is left
// alone. An accepted name stays bound to the file accepted: the run reads that file, and takes its
// permissions, whatever the name leads to later.
bool FileExists(std::string_view name);

// Takes the file that FileExists accepted under the name as the run's input (host::TakeInput).
// Each program calls it on its first argument right after FileExists accepted it, and on nothing
// else: the input's owner decides what the run may remove and accept later.
void TakeInput(std::string_view name);

// Keeps other runs off the file that FileExists accepted under the name until the process ends;
// a file that another run holds records failure 5 in PendingError.
void HoldFile(std::string_view name);

// Records failure 5 in PendingError unless a rename may replace what lies at the name: nothing,
// or a regular file that the run could write (not a link, directory, FIFO or socket) and that no
// other run holds.
void CheckReplaceable(std::string_view name);

// Splits after the last of the host's separators (host::PathSeparators) and then at the first dot
// behind it. Where no part is longer than the host's capacity for it (host::DirPartLimit and
// the others; the path limit on hosts that cut nothing), the three parts joined give the path
// back. A longer name or extension is cut; a longer directory part comes back overlong.
void SplitPath(std::string_view path, NameText& dir_part, NameText& name_part, NameText& ext_part);

// SplitPath's parts as views into the path, for a caller that only looks at them or joins them
// into a text of its own: the name and extension cut as SplitPath cuts them, the directory part
// whole, with whether SplitPath would give it back overlong.
struct PathParts {
    std::string_view dir, name, ext;
    bool dir_overlong;
};
PathParts PartsOf(std::string_view path);

// Renames the closed stream's file; never replaces an existing one (that is failure 5).
// On success BoundName becomes the new name; on failure PendingError is set.
void RenameTo(TextStream& stream, std::string_view new_name);

// Renames the closed stream's file over the named one in a single step, so that the name leads to
// the old file or to the stream's at every moment. A name that FileExists accepted is replaced
// only while it still leads to the file accepted; any other only when CheckReplaceable would
// pass. Failures as for RenameTo. On DOS, which cannot replace in one step, the named file is
// deleted first and the stream's file then renamed (see host.h).
void RenameOver(TextStream& stream, std::string_view new_name);

// True when both names exist and reach the same file (a hard link counts).
bool SameFile(std::string_view name, std::string_view other_name);

// Opens the writer for writing, as OpenForWriting does, unless its bound name leads to the file
// that `input_name` names, the run's input: then false, with nothing created or changed and
// PendingError as it was. Where the host's create never clears the input away but fails
// (host::CreateSparesTheInput), the name is looked at only once the create failed, so that a
// free name costs no look-up before its create (runs side by side in one directory would wait
// on it); elsewhere it is looked at first.
bool OpenUnlessInput(TextWriter& stream, std::string_view input_name);

// Gives the writer's file the permission bits of the named file, and its owner and group where
// the run may; a failure to set the bits is recorded in PendingError. Made when the text is
// complete: until then the file is the running user's alone.
void CopyPermissions(std::string_view from_name, TextWriter& stream);
// For a file that stays the running user's, made from the named one: opens it to no one that the
// named file is closed to (see host.h). Failures as for CopyPermissions.
void LimitPermissions(std::string_view from_name, TextWriter& stream);

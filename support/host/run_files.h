// SPDX-License-Identifier: BSD-2-Clause
// The run's record of its files, the same on every host, and what is decided by it. Part of the
// host layer.
//
// The record holds the run's input, the files accepted under a name, the handles held until the
// process ends and the files the run created. What is decided about them is written here once:
// which files a failed run removes (RemoveCreatedFiles), when a created file stops being the
// run's, and whose rights bound what the run removes or accepts. Each host gathers the facts with
// its own calls and hands them in, keeps no table of its own, and answers the three questions
// below that need the system.
//
// Every table has a fixed room, set by each host (host_platform.h): a host that never keeps a
// kind of file gives it no room, and pays nothing for it.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>

namespace host::run_files {

// A host's own value for an open object (a descriptor, a system handle), as a number.
using SystemValue = std::intptr_t;

// Who a file or directory belongs to, where the host keeps owners (POSIX's user and group ids);
// zero where it keeps none.
struct FileOwner {
    std::uint32_t user;
    std::uint32_t group;
};

// A file accepted under a name (FileCalls::ProbeRegularFile): the probe's open of it, which later
// calls on the name reach, and what stays true of it while that open lasts.
struct AcceptedFile {
    // False for a file that the probe found held by another run and accepted without opening it
    // (Win32): the run's HoldFile then refuses it. `value` is then no handle.
    bool opened;
    // Whether a reader has read through the probe's handle yet, which moves the offset that every
    // handle duplicated from it shares.
    bool read_from;
    SystemValue value;
    FileIdentity identity;
    FileOwner owner;
};

// The run's input: the file accepted under its first argument, as TakeInput found it.
struct InputFile {
    bool taken;
    // The probe's handle of it, while its name stays accepted (`accepted`).
    bool accepted;
    SystemValue value;
    FileIdentity identity;
    FileOwner owner;
};

// A file the run created, while the record speaks for it: `noted` while it is the run's to remove
// (it lies at the name it was created under), `writing` while the run's stream has it open, and
// `private_mode` while it waits for its permissions (POSIX: it is still 0600). An entry is free
// again once none of the three holds.
struct CreatedFile {
    bool noted;
    bool writing;
    bool private_mode;
    // Whether `directory` is a handle of the record's own, which it closes when the entry stops
    // being noted.
    bool owns_directory;
    // The directory the file lies in, where the host names it by a handle (POSIX); its name
    // (NameOf) is then its name there. Elsewhere that is the whole name the run created it under.
    SystemValue directory;
    // A handle that reaches the file itself, where the host keeps one (Win32): it is held until
    // the process ends, and the record never closes it.
    SystemValue file;
    // The stream's handle of it, while `writing`.
    Handle writer;
    FileIdentity identity;
    // The owner and group it was created with.
    FileOwner owner;
};

// The host's questions. Defined by each host that keeps anything in the record.
//
// Closes a value the record gives up: an accepted file forgotten, a held value beyond the room,
// a created file's directory handle.
void CloseSystemValue(SystemValue value);
// Whether the noted file still lies at its name, as the run created it: once it does not (another
// run's create replaced it, someone removed it), it is no longer the run's to remove, and its
// entry is free again.
bool StillAtItsName(const CreatedFile& file);
// Removes the noted file, while it is still the run's own; closes its writer first where the host
// cannot remove an open file (then clearing `writing`).
void RemoveFromItsName(CreatedFile& file);

// The input, which host::TakeInput sets and nothing else; nullptr before it is taken.
const InputFile* Input();

// Accepted files.
//
// Keeps the file accepted under the name, in place of an earlier one (whose value is closed).
// Without room, or for a name longer than the host's limit, the value is closed at once and false
// answered: later calls then resolve the name again.
bool KeepAccepted(const char* name, const AcceptedFile& file);
// The file accepted under the name, or nullptr.
AcceptedFile* AcceptedAs(const char* name);
// Closes what the name was accepted as, if anything: the run creates or renames a file under it.
void Forget(const char* name);

// Held values.
//
// Keeps the value open until the process ends; beyond the room it is closed at once, so that the
// hold ends with the stream (more than the programs ever hold).
void HoldUntilExit(SystemValue value);

// Created files.
//
// A free entry for a file about to be created, after freeing those whose file has left its name;
// nullptr when every entry still speaks for a file, and the create is then refused with nothing
// changed, so that no created file goes unnoted. The caller fills the entry in and sets `noted`
// once the file is there; the name is copied by NoteName.
CreatedFile* RoomForCreated();
// Gives the entry its name; false for one longer than the host's limit, with nothing noted.
bool NoteName(CreatedFile& file, const char* name);
const char* NameOf(const CreatedFile& file);
// The noted file created under the name, or the one with the identity; nullptr when there is none.
CreatedFile* CreatedNamed(const char* name);
CreatedFile* CreatedWithIdentity(const FileIdentity& identity);
// The created file that the stream's handle writes, or nullptr.
CreatedFile* WrittenThrough(Handle writer);
// A rename gave the file another name: it is the run's result, no longer its own to remove.
void Renamed(CreatedFile& file);
// The stream's handle of a created file was closed.
void WriterClosed(Handle writer);

// What is decided.
//
// Whether two identities name one file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// A directory where only owners may remove files (POSIX's sticky bit): there a run removes no
// more than its input's owner could, whatever its own rights. What lies at a name the run replaces
// or clears must belong to that owner, to the directory's, or to the running user (a run may clear
// what a killed run of its own left). Anywhere else the directory's own permissions decide.
struct DirectoryFacts {
    bool only_owners_remove;
    std::uint32_t owner;
};
bool MayRemove(const DirectoryFacts& directory, std::uint32_t file_owner,
               std::uint32_t running_user);

// A file accepted after the input goes into the input's owner's file. In a run on another user's
// input, a file that others may have put where it was found (a hard link in an upload directory
// to a file only the running user may read) is accepted only if the input's owner could have read
// it, by its mode and owner alone (no user database is asked): it is the owner's, or others may
// read it, or it has the input's group and that group may read it. An access list could name the
// owner or not; only the owner's own file passes with one.
struct ProbedFile {
    FileOwner owner;
    bool others_may_read;
    bool group_may_read;
    bool has_access_list;
    // Its directory belongs to someone other than the running user, or others may write it.
    bool others_may_place;
};
// The input's owner when the input is taken and is another user's than `running_user`, whose
// rights then bound what the run accepts (MayAcceptForInputOwner); nullptr otherwise.
const FileOwner* OtherUsersInput(std::uint32_t running_user);
bool MayAcceptForInputOwner(const ProbedFile& file, const FileOwner& input_owner);

} // namespace host::run_files

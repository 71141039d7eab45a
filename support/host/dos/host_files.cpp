// SPDX-License-Identifier: BSD-2-Clause
// The file calls, on DOS: each one int 21h service, without a block cache. Every transfer of the
// stream layer is one call here: a reader's refill is one read (AH=3Fh) of its buffer's size, a
// writer's transfer one write (AH=40h).
//
// What the boundary promises beyond DOS's own services, and how far this host keeps it:
// - Create takes DOS 4's extended create (AH=6Ch) with a sharing mode that denies writing to
//   everyone else, so that with SHARE loaded a second run finds the working file held (sharing
//   violation); an older DOS without that service gets the plain create (AH=3Ch).
// - HoldFile keeps no lock of its own: the working file's sharing mode is the hold that DOS has.
// - CheckReplaceable refuses what an open for reading and writing refuses (a read-only file, a
//   directory) and a character device.
// - RenameOver cannot replace in one step: DOS has no rename that replaces. It deletes the target
//   and then renames, so that between the two calls the target's name is missing. A refused
//   delete leaves the target, and the rename then fails with access denied, with nothing
//   changed. A rename that fails after the delete leaves the text under the working name: from
//   the delete on, the working file is no longer the run's to remove.
// - Identify compares the canonical names that DOS gives (AH=60h): the drive, the directories
//   and the 8.3 name, with every SUBST and JOIN undone.
// - CopyPermissions and LimitPermissions have nothing to give: a DOS file has no owner and no
//   permission bits.
// The files the run created are noted in the run's record (run_files.h), by the name they were
// created under: a run that fails closes and deletes them.
#include "dos_calls.h"
#include "handle_value.h"
#include "host.h"
#include "run_files.h"

namespace host {
namespace {

using dos::CallDos;
using dos::Offset;
using dos::Registers;

constexpr int InvalidFunction = 1;
constexpr int FileNotFound = 2;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;

// Answers 0, or DOS's error code when the call failed.
int Call(Registers& r) {
    return CallDos(r) ? r.ax : 0;
}

// Open an existing file (AH=3Dh) with the access and sharing byte in AL.
int Open(const char* name, std::uint8_t mode, Handle* handle) {
    Registers r{};
    r.ax = static_cast<std::uint16_t>(0x3D00 | mode);
    r.dx = Offset(name);
    if (int error = Call(r); error != 0)
        return error;
    *handle = HandleFromValue(r.ax);
    return 0;
}

int CloseHandle(Handle handle) {
    Registers r{};
    r.ax = 0x3E00;
    r.bx = static_cast<std::uint16_t>(handle);
    return Call(r);
}

int Delete(const char* name) {
    Registers r{};
    r.ax = 0x4100;
    r.dx = Offset(name);
    return Call(r);
}

bool IsCharDevice(Handle handle) {
    Registers r{};
    r.ax = 0x4400;
    r.bx = static_cast<std::uint16_t>(handle);
    return !CallDos(r) && (r.dx & 0x80) != 0;
}

// A created file that a rename gave another name, or whose target a replace deleted for it, is no
// longer the run's to remove.
void NoteRenamed(const char* name) {
    while (run_files::CreatedFile* created = run_files::CreatedNamed(name))
        run_files::Renamed(*created);
}

int OpenRead(const char* name, Handle* handle) {
    return Open(name, 0x00, handle);
}

int Create(const char* name, Handle* handle) {
    // First, so that a refused create has not truncated what lay at the name.
    run_files::CreatedFile* entry = run_files::RoomForCreated();
    if (!entry)
        return TooManyOpenFiles; // more created files than a run keeps track of
    if (!run_files::NoteName(*entry, name))
        return NameTooLong;
    // Write access, deny write to others; create a missing file, truncate an existing one.
    Registers r{};
    r.ax = 0x6C00;
    r.bx = 0x0021;
    r.cx = 0;
    r.dx = 0x0012;
    r.si = Offset(name);
    int error = Call(r);
    if (error == InvalidFunction) {
        r = {};
        r.ax = 0x3C00;
        r.cx = 0;
        r.dx = Offset(name);
        error = Call(r);
    }
    if (error != 0)
        return error;
    *handle = HandleFromValue(r.ax);
    entry->noted = true;
    entry->writing = true;
    entry->writer = *handle;
    return 0;
}

int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    Registers r{};
    r.ax = 0x3F00;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    r.dx = Offset(buffer);
    *got = 0;
    if (int error = Call(r); error != 0)
        return error;
    *got = r.ax;
    return 0;
}

int Write(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    *written = 0;
    if (count == 0)
        return 0; // a write of no bytes would cut the file at its position
    Registers r{};
    r.ax = 0x4000;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(count > 0xFFFF ? 0xFFFF : count);
    r.dx = Offset(bytes);
    if (int error = Call(r); error != 0)
        return error;
    *written = r.ax; // fewer than asked for: the disk is full
    return 0;
}

int Close(Handle handle) {
    int error = CloseHandle(handle);
    if (error == 0)
        run_files::WriterClosed(handle);
    return error;
}

// Commit file (AH=68h, DOS 3.3): the file's buffers and its directory entry reach the disk. An
// older DOS writes them at the close.
int Sync(Handle handle) {
    Registers r{};
    r.ax = 0x6800;
    r.bx = static_cast<std::uint16_t>(handle);
    int error = Call(r);
    return error == InvalidFunction ? 0 : error;
}

// FileExists's probe: an open for reading and writing (access mode 2), closed at once. A character
// device (CON, NUL, a printer) opens as well, and is refused: it is no text file.
int ProbeRegularFile(const char* name) {
    Handle handle{};
    if (int error = Open(name, 0x02, &handle); error != 0)
        return error;
    bool device = IsCharDevice(handle);
    int error = CloseHandle(handle);
    return device ? AccessDenied : error;
}

int HoldFile(const char*) {
    return 0;
}

int CheckReplaceable(const char* name) {
    int error = ProbeRegularFile(name);
    return error == FileNotFound ? 0 : error;
}

int RenameNoReplace(const char* from, const char* to) {
    Registers r{};
    r.ax = 0x5600;
    r.dx = Offset(from);
    r.di = Offset(to);
    if (int error = Call(r); error != 0)
        return error;
    NoteRenamed(from);
    return 0;
}

int RenameOver(const char* from, const char* to) {
    if (int error = CheckReplaceable(to); error != 0)
        return error;
    // Once the target is deleted, the file to be renamed holds the only copy of the text: a run
    // that fails from here on, or is broken off, must leave it where it is.
    if (Delete(to) == 0)
        NoteRenamed(from);
    return RenameNoReplace(from, to);
}

// Get attributes (AX=4300h) first: the canonical name is given for names that do not exist too.
int Identify(const char* name, FileIdentity* identity) {
    Registers r{};
    r.ax = 0x4300;
    r.dx = Offset(name);
    if (int error = Call(r); error != 0)
        return error;
    char canonical[128] = {};
    r = {};
    r.ax = 0x6000;
    r.si = Offset(name);
    r.di = Offset(canonical);
    if (int error = Call(r); error != 0)
        return error;
    // The name's bytes folded into the two numbers: the drive letter, and a 64-bit FNV-1a hash of
    // the whole canonical name.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char* p = canonical; p < canonical + sizeof canonical && *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    identity->device = static_cast<unsigned char>(canonical[0]);
    identity->inode = hash;
    return 0;
}

int CopyPermissions(const char*, Handle) {
    return 0;
}

int LimitPermissions(const char*, Handle) {
    return 0;
}

} // namespace

const FileCalls SystemFiles = {
    .OpenRead = OpenRead,
    .Create = Create,
    .Read = Read,
    .Write = Write,
    .Close = Close,
    .Sync = Sync,
    .IsCharDevice = IsCharDevice,
    .ProbeRegularFile = ProbeRegularFile,
    .HoldFile = HoldFile,
    .CheckReplaceable = CheckReplaceable,
    .RenameNoReplace = RenameNoReplace,
    .RenameOver = RenameOver,
    .Identify = Identify,
    .CopyPermissions = CopyPermissions,
    .LimitPermissions = LimitPermissions,
};

// Every write went to DOS at once: nothing is gathered here.
void WriteOutFiles() {}

namespace run_files {

// The record keeps no accepted or held file here (host_platform.h): there is nothing to close.
void CloseSystemValue(SystemValue) {}

// DOS tells one file from another by its name alone: a created file is the run's until the run
// renames it.
bool StillAtItsName(const CreatedFile&) {
    return true;
}

// The run's own file is closed first: deleting an open file would leave its handle pointing at
// clusters that DOS gives away.
void RemoveFromItsName(CreatedFile& file) {
    if (file.writing)
        (void)CloseHandle(file.writer);
    file.writing = false;
    (void)Delete(NameOf(file));
}

} // namespace run_files

} // namespace host

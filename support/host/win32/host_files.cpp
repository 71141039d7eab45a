// SPDX-License-Identifier: BSD-2-Clause
// The system's file calls, on Win32.
//
// Names are resolved by host_paths.h. Sharing modes do what locks do on POSIX: a file the run
// creates is opened so that no other process can open it to read or write it, and a duplicate of
// its handle keeps that up until the process ends, so that two runs never write into one file and
// nobody else holds a handle on what a run writes. The probe opens for reading and writing with
// full sharing, which a file held by a writer that shares nothing refuses. A run holds its input
// by a named object rather than by a share mode, so that readers that share deletion keep theirs.
// Nothing is deleted or replaced through a name whose entry is a link or other reparse point
// (paths::CheckLeadsToEntry). What the run accepted, holds and created is kept in the run's record
// (run_files.h). Reads and writes of disk files go through the block cache (block_cache.h).
#include "block_cache.h"
#include "handle_table.h"
#include "host.h"
#include "host_paths.h"
#include "run_files.h"

#include <aclapi.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace host {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A created file shares deletion only: the run's own rename of it needs that, and it lets no other
// process read or write it.
constexpr DWORD ShareCreated = FILE_SHARE_DELETE;

// Room for the full paths that the table's calls resolve their names into: one takes up to 64 KiB,
// too much for the stack of every call. Only the calls of the table below take them, and they hand
// them down: the path of the name a call is on (a rename's source), and a rename's target.
paths::WidePath NameRoom, TargetRoom;

int LastError() {
    return static_cast<int>(::GetLastError());
}

// Numbers the system handle, or closes it when no number is free.
int NumberHandle(HANDLE opened, Handle* handle) {
    if (int error = table::Add(opened, handle); error != 0) {
        ::CloseHandle(opened);
        return error;
    }
    return 0;
}

bool IsDiskFile(HANDLE handle) {
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

// The probe's handle of the file accepted under the name, or nullptr (also for a file accepted
// unopened, which another run holds).
HANDLE AcceptedHandle(const char* name) {
    const run_files::AcceptedFile* accepted = run_files::AcceptedAs(name);
    return accepted && accepted->opened ? reinterpret_cast<HANDLE>(accepted->value) : nullptr;
}

// The volume and file index, which name one file for as long as it exists.
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

int OpenRead(const char* name, Handle* handle) {
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (HANDLE accepted = AcceptedHandle(name)) {
        // A duplicate shares the file position with the probe's handle, which never moves it.
        if (!::DuplicateHandle(::GetCurrentProcess(), accepted, ::GetCurrentProcess(), &opened,
                               FILE_GENERIC_READ, FALSE, 0))
            return LastError();
        LARGE_INTEGER start{};
        if (IsDiskFile(opened) && !::SetFilePointerEx(opened, start, nullptr, FILE_BEGIN)) {
            int error = LastError();
            ::CloseHandle(opened);
            return error;
        }
    } else {
        if (int error = paths::LocateName(name, &NameRoom); error != 0)
            return error;
        opened = ::CreateFileW(NameRoom.text, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            return LastError();
    }
    if (int error = NumberHandle(opened, handle); error != 0)
        return error;
    cache::StartUse(*handle, cache::Use::Reading, IsDiskFile(opened));
    return 0;
}

// The read-only attribute refuses writing. The system's open already refuses it, except to a
// process that may override it (wine as root does); the run refuses it all the same.
bool IsReadOnly(const BY_HANDLE_FILE_INFORMATION& information) {
    return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// What a create and a replace both refuse of the file already at the path, opened without
// following a reparse point: anything but a disk file, a read-only file, a directory, a link or
// other reparse point, and a handle that does not reach the entry the path gives.
int CheckExistingFile(const paths::WidePath& path, HANDLE existing,
                      BY_HANDLE_FILE_INFORMATION* information) {
    if (!::GetFileInformationByHandle(existing, information))
        return LastError();
    if (!IsDiskFile(existing) || IsReadOnly(*information) ||
        (information->dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return ERROR_ACCESS_DENIED;
    return paths::CheckLeadsToEntry(path, existing);
}

// Makes room at a name where a file is to be created. Whatever lies there is first opened for
// writing and deletion, without following a reparse point, so that anything the run may not
// write or remove is refused; a file that another run holds refuses the open itself. A disk file
// is then deleted through that very handle, so that it is the file that was checked. A character
// device stays, and its handle is answered in *device.
int ClearCreatedName(const paths::WidePath& path, HANDLE* device) {
    *device = INVALID_HANDLE_VALUE;
    if (paths::IsDevicePath(path)) {
        HANDLE opened = ::CreateFileW(path.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            return LastError();
        if (::GetFileType(opened) != FILE_TYPE_CHAR) {
            ::CloseHandle(opened);
            return ERROR_ACCESS_DENIED;
        }
        *device = opened;
        return 0;
    }
    HANDLE existing = ::CreateFileW(path.text, GENERIC_WRITE | DELETE, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    BY_HANDLE_FILE_INFORMATION information;
    int error = CheckExistingFile(path, existing, &information);
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (error == 0 && !::SetFileInformationByHandle(existing, FileDispositionInfo, &disposition,
                                                    sizeof disposition))
        error = LastError();
    ::CloseHandle(existing);
    return error;
}

// A created file that a rename gave another name is the run's result, no longer its own to remove.
void NoteRenamed(const char* name) {
    while (run_files::CreatedFile* created = run_files::CreatedNamed(name))
        run_files::Renamed(*created);
}

// The run's record notes the created file by its name, with the held handle that a failed run
// deletes it through (RemoveCreatedFiles).
int Create(const char* name, Handle* handle) {
    // First, so that a refused create has not removed what lay at the name.
    run_files::CreatedFile* entry = run_files::RoomForCreated();
    if (!entry)
        return ERROR_TOO_MANY_OPEN_FILES; // more created files than a run keeps track of
    if (!run_files::NoteName(*entry, name))
        return NameTooLong;
    if (int error = paths::LocateName(name, &NameRoom); error != 0)
        return error;
    HANDLE device = INVALID_HANDLE_VALUE;
    if (int error = ClearCreatedName(NameRoom, &device); error != 0)
        return error;
    run_files::Forget(name);
    if (device != INVALID_HANDLE_VALUE)
        return NumberHandle(device, handle);
    // CREATE_NEW takes no file that another process put at the name in between, and follows no
    // reparse point there.
    constexpr DWORD Access = GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE;
    HANDLE created = ::CreateFileW(NameRoom.text, Access, ShareCreated, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return LastError();
    HANDLE held = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), created, ::GetCurrentProcess(), &held, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        int error = LastError();
        ::CloseHandle(created);
        return error;
    }
    if (int error = NumberHandle(created, handle); error != 0) {
        ::CloseHandle(held);
        return error;
    }
    run_files::HoldUntilExit(reinterpret_cast<run_files::SystemValue>(held));
    entry->file = reinterpret_cast<run_files::SystemValue>(held);
    entry->noted = true;
    cache::StartUse(*handle, cache::Use::Writing, true);
    return 0;
}

int Close(Handle handle) {
    int error = cache::EndUse(handle);
    HANDLE system_handle = table::SystemHandle(handle);
    table::Remove(handle);
    if (!::CloseHandle(system_handle) && error == 0)
        error = LastError();
    return error;
}

int Sync(Handle handle) {
    if (int error = cache::WriteOut(handle); error != 0)
        return error;
    return ::FlushFileBuffers(table::SystemHandle(handle)) ? 0 : LastError();
}

bool IsCharDevice(Handle handle) {
    return ::GetFileType(table::SystemHandle(handle)) == FILE_TYPE_CHAR;
}

// A run holds its input by a named mutex that names the input's directory entry, created and kept
// until the process ends: its existence is the hold, so no other run can take it, and it changes
// no share mode, so that readers open the file as before. It names the entry rather than the file
// so that another run can find it taken before it opens the file at all: where the system
// replaces only a file that nobody holds open (wine), the holding run's replace must never meet a
// handle of a run that is about to give up. It outlives the rename, so that no second run can
// take the hold between the replace and the first run's end.
int HoldName(const paths::WidePath& path, wchar_t (&name)[80]) {
    paths::EntryIdentity entry{};
    if (int error = paths::IdentifyEntry(path, &entry); error != 0)
        return error;
    // "Global\\" reaches runs in every session.
    std::swprintf(
        name, sizeof name / sizeof name[0], L"Global\\vornak-quiben-hold-%08lx-%016llx-%016llx",
        static_cast<unsigned long>(entry.volume), static_cast<unsigned long long>(entry.directory),
        static_cast<unsigned long long>(entry.name_hash));
    return 0;
}

// True when another run holds the entry; a mutex that another user made answers access denied,
// which is taken just the same.
bool HeldByOtherRun(const paths::WidePath& path) {
    wchar_t name[80];
    if (HoldName(path, name) != 0)
        return false;
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (mutex != nullptr) {
        ::CloseHandle(mutex);
        return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

// A file that another run holds (HoldFile) is accepted unopened, as it is there and regular; the
// run's own HoldFile then refuses it.
int ProbeRegularFile(const char* name) {
    if (int error = paths::LocateName(name, &NameRoom); error != 0)
        return error;
    constexpr run_files::AcceptedFile Unopened = {
        .opened = false, .read_from = false, .value = 0, .identity = {}, .owner = {}};
    if (HeldByOtherRun(NameRoom) && run_files::KeepAccepted(name, Unopened))
        return 0;
    HANDLE opened = ::CreateFileW(NameRoom.text, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return LastError();
    BY_HANDLE_FILE_INFORMATION information;
    int error = 0;
    if (!IsDiskFile(opened))
        error = ERROR_ACCESS_DENIED;
    else if (!::GetFileInformationByHandle(opened, &information))
        error = LastError();
    else if (IsReadOnly(information) ||
             (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = ERROR_ACCESS_DENIED;
    if (error != 0) {
        ::CloseHandle(opened);
        return error;
    }
    (void)run_files::KeepAccepted(name, {.opened = true,
                                         .read_from = false,
                                         .value = reinterpret_cast<run_files::SystemValue>(opened),
                                         .identity = IdentityFrom(information),
                                         .owner = {}});
    return 0;
}

int IdentityOf(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information))
        return LastError();
    *identity = IdentityFrom(information);
    return 0;
}

// The name must lead to the file itself: a link at it would make the replace put the result in
// the link's place.
int HoldFile(const char* name) {
    const run_files::AcceptedFile* file = run_files::AcceptedAs(name);
    if (file && !file->opened)
        return HeldByAnotherProcess;
    HANDLE accepted = AcceptedHandle(name);
    if (!accepted)
        return ERROR_FILE_NOT_FOUND;
    if (int error = paths::LocateName(name, &NameRoom); error != 0)
        return error;
    if (int error = paths::CheckLeadsToEntry(NameRoom, accepted); error != 0)
        return error;
    wchar_t mutex_name[80];
    if (int error = HoldName(NameRoom, mutex_name); error != 0)
        return error;
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name);
    int error = mutex == nullptr ? LastError() : 0;
    if (mutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        error = HeldByAnotherProcess;
    } else if (error == ERROR_ACCESS_DENIED) {
        error = HeldByAnotherProcess;
    }
    if (error != 0) {
        // Let go of the probe's handle at once, for the holding run's replace.
        run_files::Forget(name);
        return error;
    }
    run_files::HoldUntilExit(reinterpret_cast<run_files::SystemValue>(mutex));
    return 0;
}

// What lies at a name that a replace would put a file in the place of.
struct ReplacedFile {
    bool exists;
    DWORD attributes;
    FileIdentity identity;
};

// The checks ClearCreatedName makes of a disk file, with nothing changed, and what was found. The
// open asks only for what the replace needs, the right to delete the file: a reader that shares
// deletion but not writing keeps its handle and sees the replace. Leaves the full path in *path,
// its last component spelt as the directory stores it.
int InspectReplaced(const char* name, paths::WidePath* path, ReplacedFile* found) {
    *found = ReplacedFile{};
    if (int error = paths::LocateName(name, path); error != 0)
        return error;
    if (paths::IsDevicePath(*path))
        return ERROR_ACCESS_DENIED;
    if (int error = paths::TakeStoredSpelling(path); error != 0)
        return error;
    HANDLE existing = ::CreateFileW(path->text, DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    BY_HANDLE_FILE_INFORMATION information;
    int error = CheckExistingFile(*path, existing, &information);
    ::CloseHandle(existing);
    if (error != 0)
        return error;
    found->exists = true;
    found->attributes = information.dwFileAttributes;
    found->identity = IdentityFrom(information);
    return 0;
}

int CheckReplaceable(const char* name) {
    ReplacedFile found;
    return InspectReplaced(name, &NameRoom, &found);
}

// MoveFileEx with or without replacing; never a copy, so another drive is failure 17.
int Move(const char* from, const char* to, DWORD flags) {
    WriteOutFiles();
    if (int error = paths::LocateName(from, &NameRoom); error != 0)
        return error;
    if (int error = paths::LocateName(to, &TargetRoom); error != 0)
        return error;
    run_files::Forget(from);
    if (flags & MOVEFILE_REPLACE_EXISTING)
        run_files::Forget(to);
    if (!::MoveFileExW(NameRoom.text, TargetRoom.text, flags | MOVEFILE_WRITE_THROUGH))
        return LastError();
    NoteRenamed(from);
    return 0;
}

int RenameNoReplace(const char* from, const char* to) {
    return Move(from, to, 0);
}

// The attributes a file's result takes from the file it replaces; the rest are the system's to
// keep (read-only is refused before, and the others describe how the file is stored).
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The information class of the rename that may replace a file others hold open; the system's
// headers declare it only for some targets, so its documented number is written out.
constexpr auto FileRenameInfoExClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD ReplaceIfExists = 0x1; // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD PosixSemantics = 0x2;  // FILE_RENAME_FLAG_POSIX_SEMANTICS

// Room for the rename's record with the longest path the wide calls take.
alignas(FILE_RENAME_INFO) unsigned char RenameRecord[sizeof(FILE_RENAME_INFO) +
                                                     paths::WidePathSize * sizeof(wchar_t)];

// Renames the open file to the full path, replacing what is there. The rename with
// POSIX semantics takes the name even from a file that others hold open with delete sharing, who
// keep reading the old one. Systems before Windows 10 1709, file systems without it and wine 8
// refuse that class as an invalid parameter; they get the rename that MoveFileEx makes, which
// refuses a target that anyone holds open (wine: in any share mode).
int RenameHandle(HANDLE file, const paths::WidePath& target) {
    auto* record = reinterpret_cast<FILE_RENAME_INFO*>(RenameRecord);
    std::size_t length = std::wcslen(target.text);
    std::memset(record, 0, sizeof *record);
    std::wmemcpy(record->FileName, target.text, length + 1);
    record->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    auto size = static_cast<DWORD>(sizeof *record + length * sizeof(wchar_t));
    record->Flags = ReplaceIfExists | PosixSemantics;
    if (::SetFileInformationByHandle(file, FileRenameInfoExClass, record, size))
        return 0;
    DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION && error != ERROR_CALL_NOT_IMPLEMENTED)
        return static_cast<int>(error);
    record->Flags = 0;
    record->ReplaceIfExists = TRUE;
    return ::SetFileInformationByHandle(file, FileRenameInfo, record, size) ? 0 : LastError();
}

// The run's own file moves through the handle it was created with, so that it is that file which
// takes the name whatever another process did to its working name. The target is inspected just
// before: an accepted one must still be the file accepted, any other must pass CheckReplaceable,
// and the result takes the attributes it has at that moment. The run's own handles on the target
// close first, since the system's fallback rename refuses a target anyone holds open.
int RenameOver(const char* from, const char* to) {
    WriteOutFiles();
    const run_files::CreatedFile* created = run_files::CreatedNamed(from);
    if (!created)
        return Move(from, to, MOVEFILE_REPLACE_EXISTING);
    auto moved = reinterpret_cast<HANDLE>(created->file);
    const run_files::AcceptedFile* accepted = run_files::AcceptedAs(to);
    if (accepted && !accepted->opened)
        accepted = nullptr;
    ReplacedFile found;
    if (int error = InspectReplaced(to, &TargetRoom, &found); error != 0)
        return error;
    if (accepted && (!found.exists || !run_files::SameFile(found.identity, accepted->identity)))
        return ERROR_ACCESS_DENIED; // the input was removed, or another file took its name
    if (found.exists) {
        FILE_BASIC_INFO basic{};
        DWORD kept = found.attributes & KeptAttributes;
        basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(moved, FileBasicInfo, &basic, sizeof basic))
            return LastError();
    }
    run_files::Forget(to);
    if (int error = RenameHandle(moved, TargetRoom); error != 0)
        return error;
    NoteRenamed(from);
    return 0;
}

// Answers an open handle on the named file in *handle and whether it must be closed after use: the
// accepted file's own handle for an accepted name, else a fresh open that follows reparse points.
int OpenForInspection(const char* name, DWORD access, HANDLE* handle, bool* close_after) {
    if (HANDLE accepted = AcceptedHandle(name)) {
        *handle = accepted;
        *close_after = false;
        return 0;
    }
    if (int error = paths::LocateName(name, &NameRoom); error != 0)
        return error;
    *handle = ::CreateFileW(NameRoom.text, access, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (*handle == INVALID_HANDLE_VALUE)
        return LastError();
    *close_after = true;
    return 0;
}

int Identify(const char* name, FileIdentity* identity) {
    HANDLE handle = nullptr;
    bool close_after = false;
    if (int error = OpenForInspection(name, FILE_READ_ATTRIBUTES, &handle, &close_after);
        error != 0)
        return error;
    int error = IdentityOf(handle, identity);
    if (close_after)
        ::CloseHandle(handle);
    return error;
}

// True when the access list was set on the file itself rather than only inherited from its
// directory, which the new file beside it inherits anyway.
bool HasOwnAccessList(PSECURITY_DESCRIPTOR descriptor, PACL list) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
        (control & SE_DACL_PROTECTED))
        return true;
    if (!list)
        return false; // a file system without access lists: the new file is as open
    for (DWORD index = 0; index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (::GetAce(list, index, &entry) &&
            !(static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE))
            return true;
    }
    return false;
}

// The Windows permissions of a file are its access list: the new file gets the named file's when
// that file has one of its own, before it holds a byte. A file system without access lists has
// nothing to copy.
int CopyPermissions(const char* from_name, Handle to) {
    HANDLE from = nullptr;
    bool close_after = false;
    if (int error = OpenForInspection(from_name, READ_CONTROL, &from, &close_after); error != 0)
        return error;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &list, nullptr, &descriptor);
    if (close_after)
        ::CloseHandle(from);
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return 0;
    if (error != ERROR_SUCCESS)
        return static_cast<int>(error);
    if (HasOwnAccessList(descriptor, list)) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                           : UNPROTECTED_DACL_SECURITY_INFORMATION);
        error = ::SetSecurityInfo(table::SystemHandle(to), SE_FILE_OBJECT, what, nullptr, nullptr,
                                  list, nullptr);
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
            error = ERROR_SUCCESS;
    }
    ::LocalFree(descriptor);
    return static_cast<int>(error);
}

// A description made from a file is opened to no one that file is closed to: it takes the file's
// access list, as a converted file does.
int LimitPermissions(const char* from_name, Handle to) {
    return CopyPermissions(from_name, to);
}

} // namespace

const FileCalls SystemFiles = {
    .OpenRead = OpenRead,
    .Create = Create,
    .Read = cache::Read,
    .Write = cache::Write,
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

void WriteOutFiles() {
    cache::WriteOutAll();
}

namespace run_files {

void CloseSystemValue(SystemValue value) {
    ::CloseHandle(reinterpret_cast<HANDLE>(value));
}

// The held handle reaches the run's file wherever it went: it stays the run's until the run
// renames it.
bool StillAtItsName(const CreatedFile&) {
    return true;
}

// The held handle deletes the file when the process ends and its last handle goes; it is the
// run's own file, which nobody else could open.
void RemoveFromItsName(CreatedFile& file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    (void)::SetFileInformationByHandle(reinterpret_cast<HANDLE>(file.file), FileDispositionInfo,
                                       &disposition, sizeof disposition);
}

} // namespace run_files

} // namespace host

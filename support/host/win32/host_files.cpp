// SPDX-License-Identifier: BSD-2-Clause
// The system's file calls, on Win32.
//
// Names are resolved by host_paths.h. Sharing modes do what locks do on POSIX: a file the run
// creates is opened so that no other process can open it to read or write it, and a duplicate of
// its handle keeps that up until the process ends, so that two runs never write into one file and
// nobody else holds a handle on what a run writes. The probe opens for reading and writing with
// full sharing, which a file held by a writer that shares nothing refuses. Reads and writes of
// disk files go through the block cache (block_cache.h).
#include "block_cache.h"
#include "handle_table.h"
#include "host.h"
#include "host_paths.h"

#include <aclapi.h>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace host {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A created file shares deletion only: the run's own rename of it needs that, and it lets no other
// process read or write it.
constexpr DWORD ShareCreated = FILE_SHARE_DELETE;

paths::WidePath Source, Target;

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

int OpenRead(const char* name, Handle* handle) {
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (HANDLE accepted = paths::AcceptedHandle(name)) {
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
        if (int error = paths::LocateName(name, &Source); error != 0)
            return error;
        opened = ::CreateFileW(Source.text, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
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

// Makes room at a name where a file is to be created. Whatever lies there is first opened for
// writing and deletion, without following a reparse point, so that anything the run may not
// write or remove is refused; a file that another run holds refuses the open itself. A disk file
// is then deleted through that very handle, so that it is the file that was checked. A character
// device stays, and its handle is answered in *device.
int ClearCreatedName(HANDLE* device) {
    *device = INVALID_HANDLE_VALUE;
    if (std::wcsncmp(Target.text, L"\\\\.\\", 4) == 0) {
        HANDLE opened =
            ::CreateFileW(Target.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            return LastError();
        if (::GetFileType(opened) != FILE_TYPE_CHAR) {
            ::CloseHandle(opened);
            return ERROR_ACCESS_DENIED;
        }
        *device = opened;
        return 0;
    }
    HANDLE existing = ::CreateFileW(Target.text, GENERIC_WRITE | DELETE, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    BY_HANDLE_FILE_INFORMATION information;
    int error = 0;
    if (!::GetFileInformationByHandle(existing, &information))
        error = LastError();
    else if (!IsDiskFile(existing) || IsReadOnly(information) ||
             (information.dwFileAttributes &
              (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        error = ERROR_ACCESS_DENIED;
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (error == 0 && !::SetFileInformationByHandle(existing, FileDispositionInfo, &disposition,
                                                    sizeof disposition))
        error = LastError();
    ::CloseHandle(existing);
    return error;
}

// The files this run created and has not renamed, by the name they were created under, with a
// handle that may delete them: a run that fails removes them (RemoveCreatedFiles).
struct CreatedFile {
    HANDLE handle = nullptr;
    char name[PathLimit + 1];
};
CreatedFile CreatedFiles[4];

void NoteCreated(const char* name, HANDLE handle) {
    std::size_t length = std::strlen(name);
    for (CreatedFile& entry : CreatedFiles) {
        if (entry.handle == nullptr && length <= PathLimit) {
            entry.handle = handle;
            std::memcpy(entry.name, name, length + 1);
            return;
        }
    }
}

void NoteRenamed(const char* name) {
    for (CreatedFile& entry : CreatedFiles)
        if (entry.handle != nullptr && std::strcmp(entry.name, name) == 0)
            entry.handle = nullptr;
}

int Create(const char* name, Handle* handle) {
    if (int error = paths::LocateName(name, &Target); error != 0)
        return error;
    HANDLE device = INVALID_HANDLE_VALUE;
    if (int error = ClearCreatedName(&device); error != 0)
        return error;
    paths::Forget(name);
    if (device != INVALID_HANDLE_VALUE)
        return NumberHandle(device, handle);
    // CREATE_NEW takes no file that another process put at the name in between, and follows no
    // reparse point there.
    constexpr DWORD Access = GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE;
    HANDLE created = ::CreateFileW(Target.text, Access, ShareCreated, nullptr, CREATE_NEW,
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
    paths::HoldUntilExit(held);
    NoteCreated(name, held);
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

int ProbeRegularFile(const char* name) {
    if (int error = paths::LocateName(name, &Source); error != 0)
        return error;
    HANDLE opened = ::CreateFileW(Source.text, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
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
    paths::KeepAccepted(name, opened);
    return 0;
}

// The probe's open already keeps every writer that shares nothing off the input; there is no lock
// beyond it here.
int HoldFile(const char* name) {
    return paths::AcceptedHandle(name) ? 0 : ERROR_FILE_NOT_FOUND;
}

// The checks ClearCreatedName makes of a disk file, with nothing changed.
int CheckReplaceable(const char* name) {
    if (int error = paths::LocateName(name, &Target); error != 0)
        return error;
    HANDLE existing = ::CreateFileW(Target.text, GENERIC_WRITE | DELETE, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        int error = LastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    BY_HANDLE_FILE_INFORMATION information;
    int error = 0;
    if (!::GetFileInformationByHandle(existing, &information))
        error = LastError();
    else if (!IsDiskFile(existing) || IsReadOnly(information) ||
             (information.dwFileAttributes &
              (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        error = ERROR_ACCESS_DENIED;
    ::CloseHandle(existing);
    return error;
}

// MoveFileEx with or without replacing; never a copy, so another drive is failure 17.
int Move(const char* from, const char* to, DWORD flags) {
    WriteOutFiles();
    if (int error = paths::LocateName(from, &Source); error != 0)
        return error;
    if (int error = paths::LocateName(to, &Target); error != 0)
        return error;
    paths::Forget(from);
    if (flags & MOVEFILE_REPLACE_EXISTING)
        paths::Forget(to);
    if (!::MoveFileExW(Source.text, Target.text, flags | MOVEFILE_WRITE_THROUGH))
        return LastError();
    NoteRenamed(from);
    return 0;
}

int RenameNoReplace(const char* from, const char* to) {
    return Move(from, to, 0);
}

int RenameOver(const char* from, const char* to) {
    if (!paths::AcceptedHandle(to))
        if (int error = CheckReplaceable(to); error != 0)
            return error;
    return Move(from, to, MOVEFILE_REPLACE_EXISTING);
}

// Answers an open handle on the named file in *handle and whether it must be closed after use: the
// accepted file's own handle for an accepted name, else a fresh open that follows reparse points.
int OpenForInspection(const char* name, DWORD access, HANDLE* handle, bool* close_after) {
    if (HANDLE accepted = paths::AcceptedHandle(name)) {
        *handle = accepted;
        *close_after = false;
        return 0;
    }
    if (int error = paths::LocateName(name, &Source); error != 0)
        return error;
    *handle = ::CreateFileW(Source.text, access, ShareAll, nullptr, OPEN_EXISTING,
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
    BY_HANDLE_FILE_INFORMATION information;
    bool known = ::GetFileInformationByHandle(handle, &information);
    int error = known ? 0 : LastError();
    if (close_after)
        ::CloseHandle(handle);
    if (!known)
        return error;
    identity->device = information.dwVolumeSerialNumber;
    identity->inode = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return 0;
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
};

const FileCalls* Files = &SystemFiles;

void InstallFileCalls(const FileCalls* calls) {
    Files = calls ? calls : &SystemFiles;
}

void WriteOutFiles() {
    cache::WriteOutAll();
}

// The held handle deletes the file when the process ends and its last handle goes; it is the
// run's own file, which nobody else could open.
void RemoveCreatedFiles() {
    for (CreatedFile& entry : CreatedFiles) {
        if (entry.handle == nullptr)
            continue;
        FILE_DISPOSITION_INFO disposition{TRUE};
        (void)::SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition,
                                           sizeof disposition);
        entry.handle = nullptr;
    }
}

} // namespace host

// SPDX-License-Identifier: BSD-2-Clause
#include "host_paths.h"

#include <cstring>
#include <cwchar>

namespace host::paths {
namespace {

// A run names files in at most two directories and probes at most two files; the tables leave
// room for one more of each.
constexpr int TableSize = 4;
constexpr std::size_t NameSize = PathLimit + 1;

struct OpenDirectory {
    HANDLE handle = nullptr;
    WidePath path;
};

struct AcceptedFile {
    HANDLE handle = nullptr;
    char name[NameSize];
};

OpenDirectory Directories[TableSize];
AcceptedFile AcceptedFiles[TableSize];
HANDLE HeldHandles[TableSize];
// A process that names more directories than the table holds (only a test does) gives up the
// oldest handle.
std::size_t NextReused;

// Scratch for the name on its way to the full path.
WidePath Converted;
WidePath Full;

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Puts prefix and text together into *path; false when they do not fit.
bool Compose(WidePath* path, const wchar_t* prefix, const wchar_t* text) {
    std::size_t prefix_length = std::wcslen(prefix);
    std::size_t length = std::wcslen(text);
    if (prefix_length + length >= WidePathSize)
        return false;
    std::wmemcpy(path->text, prefix, prefix_length);
    std::wmemcpy(path->text + prefix_length, text, length + 1);
    return true;
}

bool HoldsName(const AcceptedFile& entry, const char* name, std::size_t length) {
    return entry.handle && length < NameSize && std::strncmp(entry.name, name, length) == 0 &&
           entry.name[length] == '\0';
}

// Opens the directory so that it cannot be renamed or removed while the handle lasts: reading its
// list records a share mode without FILE_SHARE_DELETE. Where the run may not list it, a handle
// without data access at least shows that it is there.
int OpenDirectoryHandle(const wchar_t* directory, HANDLE* handle) {
    constexpr DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE opened = ::CreateFileW(directory, FILE_LIST_DIRECTORY | SYNCHRONIZE, Share, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE &&
        (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_SHARING_VIOLATION))
        opened =
            ::CreateFileW(directory, FILE_READ_ATTRIBUTES | SYNCHRONIZE, Share | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
        return missing ? PathMissing : static_cast<int>(error);
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(opened, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(opened);
        return PathMissing;
    }
    *handle = opened;
    return 0;
}

// Opens the directory part of a full path, or finds it open.
int PinDirectory(const WidePath& path) {
    const wchar_t* last = std::wcsrchr(path.text, L'\\');
    if (!last)
        return 0;
    // A drive's root keeps its backslash ("\\?\C:\"); any other directory goes without.
    std::size_t length = static_cast<std::size_t>(last - path.text);
    if (length > 0 && path.text[length - 1] == L':')
        ++length;
    OpenDirectory* free_entry = nullptr;
    for (OpenDirectory& entry : Directories) {
        if (entry.handle && std::wcslen(entry.path.text) == length &&
            std::wmemcmp(entry.path.text, path.text, length) == 0)
            return 0;
        if (!entry.handle && !free_entry)
            free_entry = &entry;
    }
    if (!free_entry) {
        free_entry = &Directories[NextReused++ % TableSize];
        ::CloseHandle(free_entry->handle);
        free_entry->handle = nullptr;
    }
    std::wmemcpy(free_entry->path.text, path.text, length);
    free_entry->path.text[length] = L'\0';
    HANDLE handle = nullptr;
    int error = OpenDirectoryHandle(free_entry->path.text, &handle);
    // A directory that is there but will not open as one (a share's root, say) stays unheld: the
    // call on the name itself then meets whatever the system has to say.
    if (error != 0)
        return error == PathMissing ? error : 0;
    free_entry->handle = handle;
    return 0;
}

} // namespace

int LocateName(const char* name, WidePath* path) {
    if (std::strlen(name) > PathLimit)
        return NameTooLong;
    if (::MultiByteToWideChar(CP_ACP, 0, name, -1, Converted.text, WidePathSize) == 0) {
        DWORD error = ::GetLastError();
        return error == ERROR_INSUFFICIENT_BUFFER ? NameTooLong : static_cast<int>(error);
    }
    DWORD length = ::GetFullPathNameW(Converted.text, WidePathSize, Full.text, nullptr);
    if (length == 0)
        return static_cast<int>(::GetLastError());
    if (length >= WidePathSize)
        return NameTooLong;
    // A device (\\.\NUL) or a name already in the long form stays as it is.
    if (StartsWith(Full.text, L"\\\\.\\") || StartsWith(Full.text, L"\\\\?\\"))
        return Compose(path, L"", Full.text) ? 0 : NameTooLong;
    bool composed = StartsWith(Full.text, L"\\\\") ? Compose(path, L"\\\\?\\UNC\\", Full.text + 2)
                                                   : Compose(path, L"\\\\?\\", Full.text);
    if (!composed)
        return NameTooLong;
    return PinDirectory(*path);
}

void Forget(const char* name) {
    std::size_t length = std::strlen(name);
    for (AcceptedFile& entry : AcceptedFiles) {
        if (HoldsName(entry, name, length)) {
            ::CloseHandle(entry.handle);
            entry.handle = nullptr;
        }
    }
}

void KeepAccepted(const char* name, HANDLE handle) {
    Forget(name);
    std::size_t length = std::strlen(name);
    AcceptedFile* slot = nullptr;
    for (AcceptedFile& entry : AcceptedFiles)
        if (!entry.handle && !slot)
            slot = &entry;
    // Without room the file is simply not held: later calls then resolve the name again.
    if (!slot || length >= NameSize) {
        ::CloseHandle(handle);
        return;
    }
    std::memcpy(slot->name, name, length + 1);
    slot->handle = handle;
}

HANDLE AcceptedHandle(const char* name) {
    std::size_t length = std::strlen(name);
    for (const AcceptedFile& entry : AcceptedFiles)
        if (HoldsName(entry, name, length))
            return entry.handle;
    return nullptr;
}

void HoldUntilExit(HANDLE handle) {
    for (HANDLE& held : HeldHandles) {
        if (!held) {
            held = handle;
            return;
        }
    }
    // More than the programs ever create: the share mode ends with the stream.
    ::CloseHandle(handle);
}

} // namespace host::paths

// SPDX-License-Identifier: BSD-2-Clause
#include "host_paths.h"

#include "run_directories.h"
#include "wtf8.h"

#include <cstring>
#include <cwchar>

namespace host::paths {
namespace {

// Scratch for the name on its way to the full path, for the two final paths that
// CheckLeadsToEntry compares, and for the directory part of a path.
WidePath Converted;
WidePath Full;
WidePath Expected;
WidePath Actual;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// "C:\" and what follows it.
bool IsDrivePath(const wchar_t* text) {
    wchar_t letter = text[0];
    return ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) &&
           text[1] == L':' && text[2] == L'\\';
}

// A directory entry holds a name of at most this many UTF-16 units, on every file system the
// system ships; a longer component can name nothing, as ENAMETOOLONG says on POSIX.
constexpr std::size_t ComponentLimit = 255;

bool HasOverlongComponent(const wchar_t* text) {
    std::size_t run = 0;
    for (; *text; ++text) {
        run = *text == L'\\' ? 0 : run + 1;
        if (run > ComponentLimit)
            return true;
    }
    return false;
}

// Whether the system would drop something of the name on its way to the full path: dots and blanks
// at the end of a component ("NOTES.TXT." opens NOTES.TXT, "UP .\A" opens UP\A), which it drops
// in every form but "\\?\". Such a name would reach a file whose name is not the one typed.
// "." and ".." keep their meaning, and a drive's colon ends no component.
bool DropsEndOfComponent(const wchar_t* text) {
    if (StartsWith(text, L"\\\\?\\"))
        return false;
    if (text[0] != L'\0' && text[0] != L'\\' && text[0] != L'/' && text[1] == L':')
        text += 2;
    const wchar_t* start = text;
    for (;; ++text) {
        if (*text != L'\\' && *text != L'/' && *text != L'\0')
            continue;
        std::size_t length = static_cast<std::size_t>(text - start);
        bool dots = (length == 1 && start[0] == L'.') ||
                    (length == 2 && start[0] == L'.' && start[1] == L'.');
        if (length > 0 && !dots && (text[-1] == L'.' || text[-1] == L' '))
            return true;
        if (*text == L'\0')
            return false;
        start = text + 1;
    }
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

// The length of a full path's directory part, 0 for a path without one. A drive's root keeps its
// backslash ("\\?\C:\"); any other directory goes without.
std::size_t DirectoryLength(const WidePath& path) {
    const wchar_t* last = std::wcsrchr(path.text, L'\\');
    if (!last)
        return 0;
    std::size_t length = static_cast<std::size_t>(last - path.text);
    if (length > 0 && path.text[length - 1] == L':')
        ++length;
    return length;
}

// The held handle of the directory that holds the path's entry, the first `length` units of the
// path; nullptr when none is held.
HANDLE HeldDirectory(const WidePath& path, std::size_t length) {
    run_directories::SystemValue held = 0;
    if (!run_directories::Find(path.text, length * sizeof(wchar_t), &held))
        return nullptr;
    return reinterpret_cast<HANDLE>(held);
}

// The path's directory part, as a path of its own in *directory.
void DirectoryPart(const WidePath& path, std::size_t length, WidePath* directory) {
    std::wmemcpy(directory->text, path.text, length);
    directory->text[length] = L'\0';
}

// Opens the directory part of a full path, or finds it open.
int PinDirectory(const WidePath& path) {
    std::size_t length = DirectoryLength(path);
    if (length == 0 || HeldDirectory(path, length))
        return 0;
    DirectoryPart(path, length, &Expected);
    HANDLE handle = nullptr;
    int error = OpenDirectoryHandle(Expected.text, &handle);
    // A directory that is there but will not open as one (a share's root, say) stays unheld: the
    // call on the name itself then meets whatever the system has to say.
    if (error != 0)
        return error == PathMissing ? error : 0;
    run_directories::Keep(path.text, length * sizeof(wchar_t),
                          reinterpret_cast<run_directories::SystemValue>(handle));
    return 0;
}

// How the system names an open file: its final path ("\\?\C:\UP\B.TXT"), or its path from the
// root of its volume ("\UP\B.TXT").
enum class NameForm { Final, OnVolume };

alignas(FILE_NAME_INFO) unsigned char NameRecord[sizeof(FILE_NAME_INFO) +
                                                 WidePathSize * sizeof(wchar_t)];

int SystemName(HANDLE handle, NameForm form, WidePath* name, std::size_t* length) {
    if (form == NameForm::Final) {
        DWORD got = ::GetFinalPathNameByHandleW(handle, name->text, WidePathSize,
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0)
            return static_cast<int>(::GetLastError());
        if (got >= WidePathSize)
            return NameTooLong;
        *length = got;
        return 0;
    }
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, NameRecord, sizeof NameRecord))
        return static_cast<int>(::GetLastError());
    const auto* record = reinterpret_cast<const FILE_NAME_INFO*>(NameRecord);
    std::size_t got = record->FileNameLength / sizeof(wchar_t);
    if (got >= WidePathSize)
        return NameTooLong;
    std::wmemcpy(name->text, record->FileName, got);
    name->text[got] = L'\0';
    *length = got;
    return 0;
}

// Whether the open file's name is the directory's followed by the entry's name, both named the
// same way; the two must also lie on one volume.
int CompareNames(HANDLE directory, const wchar_t* entry_name, HANDLE opened, NameForm form,
                 bool* same) {
    BY_HANDLE_FILE_INFORMATION directory_information, file_information;
    if (!::GetFileInformationByHandle(directory, &directory_information) ||
        !::GetFileInformationByHandle(opened, &file_information))
        return static_cast<int>(::GetLastError());
    std::size_t length = 0, actual_length = 0;
    if (int error = SystemName(directory, form, &Expected, &length); error != 0)
        return error;
    if (int error = SystemName(opened, form, &Actual, &actual_length); error != 0)
        return error;
    std::size_t name_length = std::wcslen(entry_name);
    if (length + 1 + name_length >= WidePathSize)
        return NameTooLong;
    if (length == 0 || Expected.text[length - 1] != L'\\')
        Expected.text[length++] = L'\\';
    std::wmemcpy(Expected.text + length, entry_name, name_length + 1);
    // Names on Windows match whatever their letter case; the system compares them ordinally.
    *same = directory_information.dwVolumeSerialNumber == file_information.dwVolumeSerialNumber &&
            ::CompareStringOrdinal(Expected.text, -1, Actual.text, -1, TRUE) == CSTR_EQUAL;
    return 0;
}

} // namespace

int LocateName(const char* name, WidePath* path) {
    std::size_t name_length = std::strlen(name);
    if (name_length > PathLimit)
        return NameTooLong;
    std::size_t units = 0;
    if (int error = wtf8::Decode({name, name_length}, Converted.text, WidePathSize, &units);
        error != 0)
        return error;
    if (DropsEndOfComponent(Converted.text))
        return ERROR_INVALID_NAME;
    DWORD length = ::GetFullPathNameW(Converted.text, WidePathSize, Full.text, nullptr);
    if (length == 0)
        return static_cast<int>(::GetLastError());
    if (length >= WidePathSize)
        return NameTooLong;
    // "\\.\" before a drive path names a file on that drive, as "\\?\" does; before anything else
    // (NUL, COM1, a volume such as C:, a pipe) it names a device, which stays as it is. So does
    // any other name already in the long form.
    bool drive_path = StartsWith(Full.text, L"\\\\.\\") && IsDrivePath(Full.text + 4);
    if (drive_path) {
        if (!Compose(path, L"\\\\?\\", Full.text + 4))
            return NameTooLong;
    } else if (StartsWith(Full.text, L"\\\\.\\") || StartsWith(Full.text, L"\\\\?\\")) {
        if (!Compose(path, L"", Full.text))
            return NameTooLong;
        if (!StartsWith(Full.text, L"\\\\?\\") || !IsDrivePath(Full.text + 4))
            return 0;
    } else {
        bool composed = StartsWith(Full.text, L"\\\\")
                            ? Compose(path, L"\\\\?\\UNC\\", Full.text + 2)
                            : Compose(path, L"\\\\?\\", Full.text);
        if (!composed)
            return NameTooLong;
    }
    if (HasOverlongComponent(path->text + 4))
        return NameTooLong;
    return PinDirectory(*path);
}

bool IsDevicePath(const WidePath& path) {
    return StartsWith(path.text, L"\\\\.\\");
}

int TakeStoredSpelling(WidePath* path) {
    if (std::wcspbrk(path->text + 4, L"*?") != nullptr)
        return ERROR_INVALID_NAME;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(path->text, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
    }
    ::FindClose(search);
    wchar_t* last = std::wcsrchr(path->text, L'\\');
    if (!last)
        return 0;
    std::size_t start = static_cast<std::size_t>(last - path->text) + 1;
    std::size_t stored = std::wcslen(entry.cFileName);
    if (start + stored >= WidePathSize)
        return NameTooLong;
    std::wmemcpy(path->text + start, entry.cFileName, stored + 1);
    return 0;
}

namespace {

// The entry's own data and a handle on its directory, held or opened for the call (then
// *close_after).
int FindEntry(const WidePath& path, WIN32_FIND_DATAW* entry, HANDLE* directory, bool* close_after) {
    // A wildcard would match other entries; such a name is no file's.
    if (std::wcspbrk(path.text + 4, L"*?") != nullptr)
        return ERROR_INVALID_NAME;
    HANDLE search = ::FindFirstFileW(path.text, entry);
    if (search == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    ::FindClose(search);
    std::size_t length = DirectoryLength(path);
    if (length == 0)
        return ERROR_ACCESS_DENIED;
    *close_after = false;
    if (HANDLE held = HeldDirectory(path, length)) {
        *directory = held;
        return 0;
    }
    DirectoryPart(path, length, &Expected);
    *directory = ::CreateFileW(Expected.text, FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (*directory == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    *close_after = true;
    return 0;
}

} // namespace

int CheckLeadsToEntry(const WidePath& path, HANDLE opened) {
    WIN32_FIND_DATAW entry;
    HANDLE directory = nullptr;
    bool close_after = false;
    if (int error = FindEntry(path, &entry, &directory, &close_after); error != 0)
        return error;
    bool same = false;
    int error = CompareNames(directory, entry.cFileName, opened, NameForm::Final, &same);
    // Wine answers ERROR_MORE_DATA for a final path longer than MAX_PATH, whatever the buffer.
    if (error == ERROR_MORE_DATA)
        error = CompareNames(directory, entry.cFileName, opened, NameForm::OnVolume, &same);
    if (close_after)
        ::CloseHandle(directory);
    if (error != 0)
        return error;
    return same ? 0 : ERROR_ACCESS_DENIED;
}

int IdentifyEntry(const WidePath& path, EntryIdentity* identity) {
    WIN32_FIND_DATAW entry;
    HANDLE directory = nullptr;
    bool close_after = false;
    if (int error = FindEntry(path, &entry, &directory, &close_after); error != 0)
        return error;
    BY_HANDLE_FILE_INFORMATION information;
    bool known = ::GetFileInformationByHandle(directory, &information);
    int error = known ? 0 : static_cast<int>(::GetLastError());
    if (close_after)
        ::CloseHandle(directory);
    if (!known)
        return error;
    identity->volume = information.dwVolumeSerialNumber;
    identity->directory =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    // FNV-1a over the name's UTF-16 units: the name as the directory stores it, so one entry
    // always gives one hash.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const wchar_t* unit = entry.cFileName; *unit; ++unit) {
        hash ^= static_cast<std::uint16_t>(*unit);
        hash *= 0x100000001b3u;
    }
    identity->name_hash = hash;
    return 0;
}

} // namespace host::paths

// SPDX-License-Identifier: BSD-2-Clause
#include "run_directories.h"

#include <cstring>

namespace host::run_directories {
namespace {

// The records lie apart from their paths, and all of it is zero at the start: nothing of it is
// touched before a name with a directory part comes, and a look-up reads one page of records and
// a path only when its length matches.
struct OpenDirectory {
    bool open;
    LetterCase letter_case;
    SystemValue handle;
    std::size_t size;
};

OpenDirectory Directories[DirectoryRoom];
unsigned char DirectoryPaths[DirectoryRoom][DirectoryPathBytes];
std::size_t NextReused;

} // namespace

bool Find(const void* path, std::size_t size, SystemValue* handle) {
    for (const OpenDirectory& entry : Directories) {
        if (entry.open && entry.size == size &&
            std::memcmp(DirectoryPaths[&entry - Directories], path, size) == 0) {
            *handle = entry.handle;
            return true;
        }
    }
    return false;
}

void Keep(const void* path, std::size_t size, SystemValue handle) {
    if (size > DirectoryPathBytes) {
        run_files::CloseSystemValue(handle);
        return;
    }
    OpenDirectory* slot = nullptr;
    for (OpenDirectory& entry : Directories)
        if (!entry.open && !slot)
            slot = &entry;
    if (!slot) {
        slot = &Directories[NextReused++ % DirectoryRoom];
        run_files::CloseSystemValue(slot->handle);
    }
    std::memcpy(DirectoryPaths[slot - Directories], path, size);
    *slot = {true, LetterCase::NotAsked, handle, size};
}

namespace {

OpenDirectory* Kept(SystemValue handle) {
    for (OpenDirectory& entry : Directories)
        if (entry.open && entry.handle == handle)
            return &entry;
    return nullptr;
}

} // namespace

LetterCase LetterCaseOf(SystemValue handle) {
    const OpenDirectory* entry = Kept(handle);
    return entry ? entry->letter_case : LetterCase::NotAsked;
}

void NoteLetterCase(SystemValue handle, LetterCase answer) {
    if (OpenDirectory* entry = Kept(handle))
        entry->letter_case = answer;
}

} // namespace host::run_directories

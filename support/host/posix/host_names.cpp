// SPDX-License-Identifier: BSD-2-Clause
#include "host_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::names {
namespace {

// A run names files in at most two directories and probes at most two files; the tables leave
// room for one more of each.
constexpr int TableSize = 4;
constexpr std::size_t PathSize = PathLimit + 1;

struct OpenDirectory {
    Handle handle = -1;
    // A relative path was opened from this working directory, and means another directory from
    // any other (a run never changes its own, but a test process may).
    dev_t from_device = 0;
    ino_t from_inode = 0;
    std::size_t length = 0;
    char path[PathSize];
};

struct AcceptedFile {
    Handle handle = -1;
    char name[PathSize];
};

OpenDirectory Directories[TableSize];
AcceptedFile AcceptedFiles[TableSize];
Handle HeldHandles[TableSize] = {-1, -1, -1, -1};
// A process that names more directories than the table holds (only a test does) gives up the
// oldest handle.
std::size_t NextReused;

bool HoldsName(const AcceptedFile& entry, const char* name, std::size_t length) {
    return entry.handle >= 0 && length < PathSize && std::strncmp(entry.name, name, length) == 0 &&
           entry.name[length] == '\0';
}

} // namespace

int Place(const char* name, Placed* placed) {
    const char* last_slash = std::strrchr(name, '/');
    if (!last_slash) {
        *placed = {AT_FDCWD, name};
        return 0;
    }
    placed->base = last_slash + 1;
    // The directory part keeps its slash, so "/" names the root.
    std::size_t length = static_cast<std::size_t>(last_slash - name) + 1;
    if (length >= PathSize)
        return NameTooLong;
    struct stat from {};
    if (name[0] != '/' && ::stat(".", &from) != 0)
        return errno;
    OpenDirectory* free_entry = nullptr;
    for (OpenDirectory& entry : Directories) {
        if (entry.handle >= 0 && entry.length == length &&
            std::memcmp(entry.path, name, length) == 0 && entry.from_device == from.st_dev &&
            entry.from_inode == from.st_ino) {
            placed->directory = entry.handle;
            return 0;
        }
        if (entry.handle < 0 && !free_entry)
            free_entry = &entry;
    }
    if (!free_entry) {
        free_entry = &Directories[NextReused++ % TableSize];
        ::close(free_entry->handle);
        free_entry->handle = -1;
    }
    std::memcpy(free_entry->path, name, length);
    free_entry->path[length] = '\0';
    int handle = ::open(free_entry->path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT || errno == ENOTDIR ? PathMissing : errno;
    free_entry->handle = handle;
    free_entry->from_device = from.st_dev;
    free_entry->from_inode = from.st_ino;
    free_entry->length = length;
    placed->directory = handle;
    return 0;
}

void Forget(const char* name) {
    std::size_t length = std::strlen(name);
    for (AcceptedFile& entry : AcceptedFiles) {
        if (HoldsName(entry, name, length)) {
            ::close(entry.handle);
            entry.handle = -1;
        }
    }
}

void Accept(const char* name, Handle handle) {
    Forget(name);
    std::size_t length = std::strlen(name);
    AcceptedFile* slot = nullptr;
    for (AcceptedFile& entry : AcceptedFiles)
        if (entry.handle < 0 && !slot)
            slot = &entry;
    // Without room the file is simply not held: later calls then resolve the name again.
    if (!slot || length >= PathSize) {
        ::close(handle);
        return;
    }
    std::memcpy(slot->name, name, length + 1);
    slot->handle = handle;
}

Handle AcceptedHandle(const char* name) {
    std::size_t length = std::strlen(name);
    for (const AcceptedFile& entry : AcceptedFiles)
        if (HoldsName(entry, name, length))
            return entry.handle;
    return -1;
}

void HoldUntilExit(Handle handle) {
    for (Handle& held : HeldHandles) {
        if (held < 0) {
            held = handle;
            return;
        }
    }
    ::close(handle); // more than the programs ever create: the lock ends with the stream
}

void ReleaseHold(const struct stat& file) {
    for (Handle& held : HeldHandles) {
        struct stat status;
        if (held >= 0 && ::fstat(held, &status) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino) {
            ::close(held);
            held = -1;
        }
    }
}

} // namespace host::names

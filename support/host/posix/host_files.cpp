// SPDX-License-Identifier: BSD-2-Clause
// The system's file calls.
//
// Names are resolved through the directory handles of host_names.h. Created files are replaced
// rather than reused and locked with flock until the process ends, so that two runs never write
// into one file and nobody else holds a handle on what a run writes. Reads and writes of regular
// files go through the block cache (block_cache.h).

#include "block_cache.h"
#include "host.h"
#include "host_names.h"

#include <cerrno>
#include <cstdio> // renameat2
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

int OpenRead(const char* name, Handle* handle) {
    int fd = -1;
    if (Handle accepted = names::AcceptedHandle(name); accepted >= 0) {
        fd = ::fcntl(accepted, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
            int error = errno;
            ::close(fd);
            return error;
        }
    } else {
        names::Placed at;
        if (int error = names::Place(name, &at); error != 0)
            return error;
        fd = ::openat(at.directory, at.base, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0)
        return errno;
    struct stat status;
    if (::fstat(fd, &status) == 0)
        cache::Opened(fd, cache::Use::Reading, S_ISREG(status.st_mode));
    *handle = fd;
    return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the name still leads to the open file, without following a link at the name.
bool StillAt(names::Placed at, int fd) {
    struct stat open_file, named;
    return ::fstat(fd, &open_file) == 0 &&
           ::fstatat(at.directory, at.base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(open_file, named);
}

// An exclusive lock that another run's lock refuses at once.
int Lock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    return errno == EWOULDBLOCK ? HeldByAnotherRun : errno;
}

// Makes room at a name where a file is to be created. Whatever lies there is first opened for
// writing, as it would be to write into it, so that anything the run may not write is refused;
// a FIFO neither stalls the open nor is taken. A file that another run holds is left alone;
// another is removed, but only while its name still leads to it. A character device stays, and
// its handle is answered in *device.
int ClearCreatedName(names::Placed at, int* device) {
    *device = -1;
    constexpr int Flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(at.directory, at.base, Flags);
    if (fd < 0) {
        int error = errno;
        struct stat status;
        if (error == ENOENT)
            return 0;
        if (error == ENXIO && ::fstatat(at.directory, at.base, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISCHR(status.st_mode))
            error = EACCES; // a FIFO without a reader, or a socket
        return error;
    }
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0) {
        error = errno;
    } else if (S_ISCHR(status.st_mode)) {
        (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // a device's writes wait
        *device = fd;
        return 0;
    } else if (!S_ISREG(status.st_mode)) {
        error = EACCES;
    } else {
        names::ReleaseHold(status); // a run may replace a file of its own
        error = Lock(fd);
        if (error == 0 && !StillAt(at, fd))
            error = HeldByAnotherRun; // another run took the name over in between
        if (error == 0 && ::unlinkat(at.directory, at.base, 0) != 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

// Created files that have not been given a mode yet; they take the umask's default at close. A
// run creates one file.
Handle PrivateFiles[4] = {-1, -1, -1, -1};

void MarkPrivate(Handle handle, bool is_private) {
    for (Handle& slot : PrivateFiles) {
        if (is_private ? slot < 0 : slot == handle) {
            slot = is_private ? handle : -1;
            return;
        }
    }
}

void GiveDefaultMode(Handle handle) {
    for (Handle& slot : PrivateFiles) {
        if (slot == handle) {
            slot = -1;
            mode_t mask = ::umask(0);
            ::umask(mask);
            (void)::fchmod(handle, 0666 & ~mask);
            return;
        }
    }
}

int Create(const char* name, Handle* handle) {
    names::Placed at;
    if (int error = names::Place(name, &at); error != 0)
        return error;
    int device = -1;
    if (int error = ClearCreatedName(at, &device); error != 0)
        return error;
    names::Forget(name);
    if (device >= 0) {
        *handle = device;
        return 0;
    }
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(at.directory, at.base, Flags, 0600);
    if (fd < 0)
        return errno;
    // Between the create and the lock, another run may have found the new file and taken the
    // name over; the name must still lead here once the lock is held.
    int error = Lock(fd);
    if (error == 0 && !StillAt(at, fd))
        error = HeldByAnotherRun;
    int held = error == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (error == 0 && held < 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    names::HoldUntilExit(held);
    MarkPrivate(fd, true);
    cache::Opened(fd, cache::Use::Writing, true);
    *handle = fd;
    return 0;
}

int Close(Handle handle) {
    GiveDefaultMode(handle);
    int error = cache::Release(handle);
    if (::close(handle) != 0 && error == 0)
        error = errno;
    return error;
}

int Sync(Handle handle) {
    if (int error = cache::WriteOut(handle); error != 0)
        return error;
    return ::fdatasync(handle) == 0 ? 0 : errno;
}

bool IsCharDevice(Handle handle) {
    struct stat status;
    return ::fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
}

int ProbeRegularFile(const char* name) {
    names::Placed at;
    if (int error = names::Place(name, &at); error != 0)
        return error;
    int fd = ::openat(at.directory, at.base, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    names::Accept(name, fd);
    return 0;
}

// The start of both renames: gathered bytes written out, both names placed, and the source no
// longer bound to a file the probe accepted.
int PrepareRename(const char* from, const char* to, names::Placed* source, names::Placed* target) {
    WriteOutFiles();
    if (int error = names::Place(from, source); error != 0)
        return error;
    if (int error = names::Place(to, target); error != 0)
        return error;
    names::Forget(from);
    return 0;
}

int RenameNoReplace(const char* from, const char* to) {
    names::Placed source, target;
    if (int error = PrepareRename(from, to, &source, &target); error != 0)
        return error;
    if (::renameat2(source.directory, source.base, target.directory, target.base,
                    RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system refuses the flag: a hard link cannot replace an existing name either.
    if (::linkat(source.directory, source.base, target.directory, target.base, 0) != 0)
        return errno;
    if (::unlinkat(source.directory, source.base, 0) != 0) {
        int error = errno;
        ::unlinkat(target.directory, target.base, 0);
        return error;
    }
    return 0;
}

// The status of the named file: the accepted file for an accepted name, else what the name leads
// to, following a link.
int StatusOf(const char* name, struct stat* status) {
    if (Handle accepted = names::AcceptedHandle(name); accepted >= 0)
        return ::fstat(accepted, status) == 0 ? 0 : errno;
    names::Placed at;
    if (int error = names::Place(name, &at); error != 0)
        return error;
    return ::fstatat(at.directory, at.base, status, 0) == 0 ? 0 : errno;
}

int RenameOver(const char* from, const char* to) {
    names::Placed source, target;
    if (int error = PrepareRename(from, to, &source, &target); error != 0)
        return error;
    names::Forget(to);
    return ::renameat(source.directory, source.base, target.directory, target.base) == 0 ? 0
                                                                                         : errno;
}

int Identify(const char* name, FileIdentity* identity) {
    struct stat status;
    if (int error = StatusOf(name, &status); error != 0)
        return error;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return 0;
}

int CopyPermissions(const char* from_name, Handle to) {
    struct stat status;
    if (int error = StatusOf(from_name, &status); error != 0)
        return error;
    // Owner first: changing it clears the set-id bits that the mode then puts back.
    if (::fchown(to, status.st_uid, status.st_gid) != 0) {
        // Not allowed to give the file away: keep our own owner, but try the group.
        (void)::fchown(to, static_cast<uid_t>(-1), status.st_gid);
    }
    if (::fchmod(to, status.st_mode & 07777) != 0)
        return errno;
    MarkPrivate(to, false);
    return 0;
}

} // namespace

const FileCalls SystemFiles = {
    OpenRead,     Create,           cache::Read,     cache::Write, Close,    Sync,
    IsCharDevice, ProbeRegularFile, RenameNoReplace, RenameOver,   Identify, CopyPermissions,
};

const FileCalls* Files = &SystemFiles;

void InstallFileCalls(const FileCalls* calls) {
    Files = calls ? calls : &SystemFiles;
}

void WriteOutFiles() {
    cache::WriteOutAll();
}

} // namespace host

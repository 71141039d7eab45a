// SPDX-License-Identifier: BSD-2-Clause
// The system's file calls.
//
// Names are resolved through the directory handles of host_paths.h. Created files are replaced
// rather than reused and locked with flock until the process ends, so that two runs never write
// into one file and nobody else holds a handle on what a run writes. Reads and writes of regular
// files go through the block cache (block_cache.h).

#include "block_cache.h"
#include "handle_value.h"
#include "host.h"
#include "host_paths.h"

#include <cerrno>
#include <climits>
#include <cstdio> // renameat2
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace host {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens what a resolved name leads to with the flags: through /proc, so that it is that very file
// whatever the name leads to by now; where /proc is missing, by its last name, and only if that
// still leads to the same file.
int Reopen(const paths::Reached& reached, int directory, int flags, int* fd) {
    char path[32] = "/proc/self/fd/";
    std::size_t length = std::strlen(path);
    char digits[12];
    std::size_t count = 0;
    for (unsigned value = static_cast<unsigned>(reached.object); count == 0 || value != 0;
         value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        path[length++] = digits[--count];
    path[length] = '\0';
    *fd = ::open(path, flags | O_NOCTTY | O_CLOEXEC);
    if (*fd >= 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    int from = reached.parent >= 0 ? reached.parent : directory;
    *fd = ::openat(from, reached.base, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (*fd < 0)
        return errno;
    struct stat opened, resolved;
    int error = 0;
    if (::fstat(*fd, &opened) != 0 || ::fstat(reached.object, &resolved) != 0)
        error = errno;
    else if (!SameFile(opened, resolved))
        error = EACCES; // swapped since the walk
    else if (int status = ::fcntl(*fd, F_GETFL);
             status < 0 || ::fcntl(*fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(*fd);
        *fd = -1;
    }
    return error;
}

// Resolves the name by the link rule and opens what it leads to; only a regular file, unless
// `any_kind`. Nothing of another kind is ever opened, so that naming a device does not act on it.
// The status is the one the kind was learnt from, of the very file opened.
int OpenNamed(const char* name, int flags, bool any_kind, int* fd, struct stat* status) {
    paths::NameInDirectory at;
    if (int error = paths::LocateName(name, &at); error != 0)
        return error;
    char base[NAME_MAX + 1];
    paths::Reached reached{.object = -1, .parent = -1, .base = base};
    if (int error = paths::Resolve(at, &reached); error != 0)
        return error;
    int error = 0;
    if (::fstat(reached.object, status) != 0)
        error = errno;
    else if (!any_kind && !S_ISREG(status->st_mode))
        error = S_ISDIR(status->st_mode) ? EISDIR : EACCES;
    else
        error = Reopen(reached, at.directory, flags, fd);
    ::close(reached.object);
    if (reached.parent >= 0)
        ::close(reached.parent);
    return error;
}

// An accepted file is a regular one. Its handle for reading shares the accepted handle's offset,
// which only an earlier reader can have moved.
int OpenRead(const char* name, Handle* handle) {
    int fd = -1;
    bool regular = true;
    if (int accepted = paths::AcceptedHandle(name); accepted >= 0) {
        fd = ::fcntl(accepted, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        paths::AcceptedFacts* facts = paths::FactsOf(accepted);
        if ((!facts || facts->read_from) && ::lseek(fd, 0, SEEK_SET) != 0) {
            int error = errno;
            ::close(fd);
            return error;
        }
        if (facts)
            facts->read_from = true;
    } else {
        struct stat status;
        if (int error = OpenNamed(name, O_RDONLY, true, &fd, &status); error != 0)
            return error;
        regular = S_ISREG(status.st_mode);
    }
    cache::StartUse(HandleFromValue(fd), cache::Use::Reading, regular);
    *handle = HandleFromValue(fd);
    return 0;
}

// True while the name still leads to the open file, without following a link at the name; the
// open file's status is answered in *open_file.
bool StillAt(paths::NameInDirectory at, int fd, struct stat* open_file) {
    struct stat named;
    return ::fstat(fd, open_file) == 0 &&
           ::fstatat(at.directory, at.base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(*open_file, named);
}

// An exclusive lock that another run's lock refuses at once.
int Lock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    return errno == EWOULDBLOCK ? HeldByAnotherProcess : errno;
}

// In a directory with the sticky bit only a file's owner and the directory's may remove it, and
// a run removes no more than its input's owner could, whatever its own rights: what lies at a
// name it replaces must belong to that owner, to the directory's, or to the running user (a run
// may clear what a killed run of its own left).
bool MayRemove(paths::NameInDirectory at, const struct stat& file) {
    struct stat directory;
    if (::fstatat(at.directory, "", &directory, AT_EMPTY_PATH) != 0)
        return false;
    if ((directory.st_mode & S_ISVTX) == 0)
        return true;
    uid_t input_owner = 0;
    return file.st_uid == ::geteuid() || file.st_uid == directory.st_uid ||
           (paths::InputOwner(&input_owner) && file.st_uid == input_owner);
}

// Makes room at a name where a file is to be created. Whatever lies there is first opened for
// writing, as it would be to write into it, so that anything the run may not write is refused;
// a FIFO neither stalls the open nor is taken. A file that another run holds is left alone;
// another is removed, but only while its name still leads to it. A character device stays, and
// its handle is answered in *device.
int ClearCreatedName(paths::NameInDirectory at, int* device) {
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
        // A device's writes wait, as they would without the flag.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
            *device = fd;
            return 0;
        }
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = EACCES;
    } else {
        error = Lock(fd);
        struct stat locked;
        if (error == 0 && !StillAt(at, fd, &locked))
            error = HeldByAnotherProcess; // another run took the name over in between
        if (error == 0 && !MayRemove(at, status))
            error = EACCES;
        if (error == 0 && ::unlinkat(at.directory, at.base, 0) != 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

// A run of either program creates one file; the library's streams may hold a few more at once.
// Both tables below hold that many, and Create refuses a file that either could not note, with
// nothing changed, so that no created file goes unnoted.
constexpr int CreatedLimit = 4;

// Created files that have not been given a mode yet, with the owner and group they were created
// with; they take the umask's default at close. A file that no slot noted would stay 0600 for
// good.
struct PrivateFile {
    int handle;
    uid_t owner;
    gid_t group;
};
PrivateFile PrivateFiles[CreatedLimit] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};

// The private file behind the handle, or nullptr; a free slot for the handle -1.
PrivateFile* PrivateOf(int handle) {
    for (PrivateFile& slot : PrivateFiles)
        if (slot.handle == handle)
            return &slot;
    return nullptr;
}

bool PrivateSlotFree() {
    return PrivateOf(-1) != nullptr;
}

void MarkPrivate(int handle, const struct stat& created) {
    if (PrivateFile* slot = PrivateOf(-1))
        *slot = {handle, created.st_uid, created.st_gid};
}

void GiveDefaultMode(int handle) {
    PrivateFile* slot = PrivateOf(handle);
    if (!slot)
        return;
    slot->handle = -1;
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(handle, 0666 & ~mask);
}

// The files this run created, while they lie at the name they were created under: a run that
// fails removes them (RemoveCreatedFiles). A file that a rename gave another name, or that no
// longer lies at its name (replaced by a later create there, or removed), is no longer the run's
// to remove, and its entry is free again.
// All zero at the start, an entry in use only once noted, so that nothing of the table is
// touched before the first create.
struct CreatedFile {
    bool noted;
    int directory;
    dev_t device;
    ino_t inode;
    char base[NAME_MAX + 1];
};
CreatedFile CreatedFiles[CreatedLimit];

void FreeEntry(CreatedFile& entry) {
    if (entry.directory != AT_FDCWD)
        ::close(entry.directory);
    entry.noted = false;
}

bool StillCreatedAt(const CreatedFile& entry) {
    struct stat status;
    return ::fstatat(entry.directory, entry.base, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_dev == entry.device && status.st_ino == entry.inode;
}

// A free entry, after freeing those whose file has left its name; nullptr when every entry still
// stands for a file of the run's.
CreatedFile* FreeCreatedEntry() {
    for (CreatedFile& entry : CreatedFiles)
        if (entry.noted && !StillCreatedAt(entry))
            FreeEntry(entry);
    for (CreatedFile& entry : CreatedFiles)
        if (!entry.noted)
            return &entry;
    return nullptr;
}

// Notes the file just created in the entry, with a directory handle of its own: the name table
// may give its directory handle up for another.
int NoteCreated(CreatedFile* entry, paths::NameInDirectory at, const struct stat& file) {
    int directory = at.directory == AT_FDCWD ? AT_FDCWD : ::fcntl(at.directory, F_DUPFD_CLOEXEC, 0);
    if (directory == -1)
        return errno;
    entry->noted = true;
    entry->directory = directory;
    entry->device = file.st_dev;
    entry->inode = file.st_ino;
    std::strcpy(entry->base, at.base); // the create took the name: it is at most NAME_MAX long
    return 0;
}

// A created file that a rename gave another name is the run's result, no longer its own to remove.
void NoteRenamed(const struct stat& file) {
    for (CreatedFile& entry : CreatedFiles)
        if (entry.noted && entry.device == file.st_dev && entry.inode == file.st_ino)
            FreeEntry(entry);
}

int Create(const char* name, Handle* handle) {
    // First, so that a refused create has not removed what lay at the name.
    CreatedFile* entry = FreeCreatedEntry();
    if (!entry || !PrivateSlotFree())
        return EMFILE; // more created files than a run keeps track of
    paths::NameInDirectory at;
    if (int error = paths::LocateName(name, &at); error != 0)
        return error;
    // The exclusive create opens nothing that lies at the name, whatever it is, and fails there:
    // only then is the name cleared, as a create into a free name would have found it.
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(at.directory, at.base, Flags, 0600);
    int error = fd < 0 ? errno : 0;
    if (error == EEXIST) {
        int device = -1;
        if ((error = ClearCreatedName(at, &device)) != 0)
            return error;
        paths::Forget(name);
        if (device >= 0) {
            *handle = HandleFromValue(device);
            return 0;
        }
        fd = ::openat(at.directory, at.base, Flags, 0600);
        error = fd < 0 ? errno : 0;
    } else {
        paths::Forget(name);
    }
    if (error != 0)
        return error;
    // Between the create and the lock, another run may have found the new file and taken the
    // name over; the name must still lead here once the lock is held.
    error = Lock(fd);
    struct stat created;
    if (error == 0 && !StillAt(at, fd, &created))
        error = HeldByAnotherProcess;
    int held = error == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (error == 0 && held < 0)
        error = errno;
    if (error == 0 && (error = NoteCreated(entry, at, created)) != 0)
        (void)::unlinkat(at.directory, at.base, 0); // locked and still at the name: the run's own
    if (error != 0) {
        if (held >= 0)
            ::close(held);
        ::close(fd);
        return error;
    }
    paths::HoldUntilExit(held);
    MarkPrivate(fd, created);
    cache::StartUse(HandleFromValue(fd), cache::Use::Writing, true);
    *handle = HandleFromValue(fd);
    return 0;
}

// The last copy that succeeded: onto which handle, from which file, and what it found there. A
// copy again onto the same handle from the same file that finds the same would make the same
// calls with the same arguments, to the same effect, and makes none: the copy before the replace
// then costs a status and a read of the list. Only the target's writes change what a copy gave,
// and of that only the set-id bits (a write by a process without CAP_FSETID clears them): a mode
// with them is always given again, and the list with it, as a change of mode moves its mask.
struct CopyMade {
    bool made;
    int to;
    dev_t device;
    ino_t inode;
    mode_t mode; // the source's, before any set-id bit was dropped
    uid_t owner;
    gid_t group;
    ssize_t list_length; // as the read of the source's list answered it
    int list_error;      // the read's error, when it answered none
};
CopyMade LastCopy;
unsigned char List[XATTR_SIZE_MAX];
unsigned char GivenList[XATTR_SIZE_MAX]; // the list of the last copy, list_length bytes

int Close(Handle handle) {
    GiveDefaultMode(HandleValue(handle));
    if (LastCopy.to == HandleValue(handle))
        LastCopy.made = false; // the number may come back for another file
    int error = cache::EndUse(handle);
    if (::close(HandleValue(handle)) != 0 && error == 0)
        error = errno;
    return error;
}

int Sync(Handle handle) {
    if (int error = cache::WriteOut(handle); error != 0)
        return error;
    return ::fdatasync(HandleValue(handle)) == 0 ? 0 : errno;
}

// A handle that the cache gives a block is a regular file's, and a file keeps its kind.
bool IsCharDevice(Handle handle) {
    if (cache::Serves(handle))
        return false;
    struct stat status;
    return ::fstat(HandleValue(handle), &status) == 0 && S_ISCHR(status.st_mode);
}

// The type is learnt from a handle that opens nothing, and only a regular file is then opened
// for reading and writing: naming a device, directly or through a link, must not act on it.
int ProbeRegularFile(const char* name) {
    int fd = -1;
    struct stat status;
    if (int error = OpenNamed(name, O_RDWR, false, &fd, &status); error != 0)
        return error;
    paths::KeepAccepted(name, fd, status);
    return 0;
}

int HoldFile(const char* name) {
    int accepted = paths::AcceptedHandle(name);
    if (accepted < 0)
        return ENOENT;
    int held = ::fcntl(accepted, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return errno;
    if (int error = Lock(held); error != 0) {
        ::close(held);
        return error;
    }
    paths::HoldUntilExit(held);
    return 0;
}

int CheckReplaceableAt(paths::NameInDirectory at) {
    struct stat named;
    if (::fstatat(at.directory, at.base, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(named.st_mode))
        return EACCES;
    constexpr int Flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(at.directory, at.base, Flags);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    struct stat opened;
    int error = 0;
    if (::fstat(fd, &opened) != 0)
        error = errno;
    else if (!SameFile(opened, named))
        error = EACCES; // swapped in between: a FIFO or device must not be taken for the file
    else if (!MayRemove(at, opened))
        error = EACCES;
    else
        error = Lock(fd); // a probe for another process's lock: the close lets go at once
    ::close(fd);
    return error;
}

int CheckReplaceable(const char* name) {
    paths::NameInDirectory at;
    if (int error = paths::LocateName(name, &at); error != 0)
        return error;
    return CheckReplaceableAt(at);
}

// The start of both renames: gathered bytes written out, both names placed, the source no longer
// bound to a file the probe accepted, and the status of the file that is to move (without
// following a link), by which the run's record of its created files knows it afterwards.
int PrepareRename(const char* from, const char* to, paths::NameInDirectory* source,
                  paths::NameInDirectory* target, struct stat* moved) {
    WriteOutFiles();
    if (int error = paths::LocateName(from, source); error != 0)
        return error;
    if (int error = paths::LocateName(to, target); error != 0)
        return error;
    paths::Forget(from);
    if (::fstatat(source->directory, source->base, moved, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

int RenameNoReplace(const char* from, const char* to) {
    paths::NameInDirectory source, target;
    struct stat moved;
    if (int error = PrepareRename(from, to, &source, &target, &moved); error != 0)
        return error;
    if (::renameat2(source.directory, source.base, target.directory, target.base,
                    RENAME_NOREPLACE) == 0) {
        NoteRenamed(moved);
        return 0;
    }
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
    NoteRenamed(moved);
    return 0;
}

// The code of a replace refused because the name no longer leads to the file that was read.
constexpr int NotTheFileRead = EACCES;

// True while the name leads to the file, following a link at the name: an input named through
// its owner's link is still that input. What lies at the name, `at_name`, was just found
// without following a link: unless it is a link, it is what the name leads to.
bool LeadsTo(paths::NameInDirectory at, const struct stat& at_name, dev_t device, ino_t inode) {
    struct stat named = at_name;
    if (S_ISLNK(at_name.st_mode) && ::fstatat(at.directory, at.base, &named, 0) != 0)
        return false;
    return named.st_dev == device && named.st_ino == inode;
}

// The result takes the input's name only while that name still leads to the file that was read:
// an upload moved onto the name during the run, or the input removed, must be neither overwritten
// nor brought back. The exchange leaves what lay at the name under the working name, where it is
// checked once more: had the name changed between the check and the exchange, the exchange is
// undone at once. Then the old input goes.
int ReplaceAccepted(paths::NameInDirectory source, paths::NameInDirectory target, int accepted) {
    struct stat input, named;
    dev_t device = 0;
    ino_t inode = 0;
    if (const paths::AcceptedFacts* facts = paths::FactsOf(accepted)) {
        device = facts->device;
        inode = facts->inode;
    } else if (::fstat(accepted, &input) == 0) {
        device = input.st_dev;
        inode = input.st_ino;
    } else {
        return errno;
    }
    if (::fstatat(target.directory, target.base, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NotTheFileRead : errno;
    if (!LeadsTo(target, named, device, inode))
        return NotTheFileRead;
    if (::renameat2(source.directory, source.base, target.directory, target.base,
                    RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system without the exchange: the check above must do.
        return ::renameat(source.directory, source.base, target.directory, target.base) == 0
                   ? 0
                   : errno;
    }
    struct stat displaced;
    if (::fstatat(source.directory, source.base, &displaced, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(displaced, named)) {
        (void)::renameat2(source.directory, source.base, target.directory, target.base,
                          RENAME_EXCHANGE);
        return NotTheFileRead;
    }
    // Failing that, the old input stays under the working name, where the next run clears it.
    (void)::unlinkat(source.directory, source.base, 0);
    return 0;
}

int RenameOver(const char* from, const char* to) {
    paths::NameInDirectory source, target;
    struct stat moved;
    if (int error = PrepareRename(from, to, &source, &target, &moved); error != 0)
        return error;
    int error = 0;
    if (int accepted = paths::AcceptedHandle(to); accepted >= 0) {
        error = ReplaceAccepted(source, target, accepted);
    } else {
        // Checked again at the moment of the replace: what lies at the target may have changed
        // since the run began.
        error = CheckReplaceableAt(target);
        if (error == 0 &&
            ::renameat(source.directory, source.base, target.directory, target.base) != 0)
            error = errno;
    }
    if (error != 0)
        return error;
    NoteRenamed(moved);
    paths::Forget(to);
    return 0;
}

// The status of the named file: the accepted file for an accepted name, else what the name leads
// to, following a link.
int StatusOf(const char* name, struct stat* status) {
    if (int accepted = paths::AcceptedHandle(name); accepted >= 0)
        return ::fstat(accepted, status) == 0 ? 0 : errno;
    paths::NameInDirectory at;
    if (int error = paths::LocateName(name, &at); error != 0)
        return error;
    return ::fstatat(at.directory, at.base, status, 0) == 0 ? 0 : errno;
}

// An open file stays the file it is: an accepted one's identity is the probe's.
int Identify(const char* name, FileIdentity* identity) {
    if (int accepted = paths::AcceptedHandle(name); accepted >= 0) {
        if (const paths::AcceptedFacts* facts = paths::FactsOf(accepted)) {
            identity->device = facts->device;
            identity->inode = facts->inode;
            return 0;
        }
    }
    struct stat status;
    if (int error = StatusOf(name, &status); error != 0)
        return error;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return 0;
}

bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// The access list beyond the mode bits: the input's, or none where it has none, whatever the
// directory's default list gave the new file. A file system without lists has nothing to copy.
// `again`: the last copy was onto the same target with the same mode and owner, and the list it
// gave is given again only when the source's differs.
int CopyAccessList(int from, int to, bool again) {
    static constexpr char Attribute[] = "system.posix_acl_access";
    ssize_t length = ::fgetxattr(from, Attribute, List, sizeof List);
    int read_error = length < 0 ? errno : 0;
    bool same = again && length == LastCopy.list_length &&
                (length < 0 ? read_error == LastCopy.list_error
                            : std::memcmp(List, GivenList, static_cast<std::size_t>(length)) == 0);
    if (same)
        return 0;
    LastCopy.list_length = length;
    LastCopy.list_error = read_error;
    if (length >= 0) {
        std::memcpy(GivenList, List, static_cast<std::size_t>(length));
        if (::fsetxattr(to, Attribute, List, static_cast<std::size_t>(length), 0) == 0)
            return 0;
        return Unsupported(errno) ? 0 : errno;
    }
    if (read_error != ENODATA)
        return Unsupported(read_error) ? 0 : read_error;
    if (::fremovexattr(to, Attribute) == 0 || errno == ENODATA || Unsupported(errno))
        return 0;
    return errno;
}

int CopyPermissions(const char* from_name, Handle to_handle) {
    int to = HandleValue(to_handle);
    int from = paths::AcceptedHandle(from_name);
    bool close_after = false;
    struct stat status;
    if (from < 0) {
        if (int error = OpenNamed(from_name, O_RDONLY, false, &from, &status); error != 0)
            return error;
        close_after = true;
    }
    // An accepted file's mode and owner are read afresh: they may have changed since the probe.
    // A file opened here was just found in the status it has.
    int error = close_after || ::fstat(from, &status) == 0 ? 0 : errno;
    mode_t mode = status.st_mode & 07777;
    constexpr mode_t SetIdBits = S_ISUID | S_ISGID;
    bool again = error == 0 && LastCopy.made && LastCopy.to == to &&
                 LastCopy.device == status.st_dev && LastCopy.inode == status.st_ino &&
                 LastCopy.mode == mode && LastCopy.owner == status.st_uid &&
                 LastCopy.group == status.st_gid && (mode & SetIdBits) == 0;
    LastCopy.made = false;
    // Owner first: changing it clears the set-id bits that the mode then puts back. Those bits
    // travel only with the owner and group they were set for: a file that cannot be given both
    // loses them, or a run would make a program that runs with its own rights.
    if (error == 0 && !again) {
        mode_t given = mode;
        // A private file as it was created may have the source's owner and group already (a
        // user's own file in a directory of the user's): a change to the same would change
        // nothing, as a new file has no set-id bits or capabilities to clear.
        const PrivateFile* created = PrivateOf(to);
        bool owned = created && created->owner == status.st_uid && created->group == status.st_gid;
        if (!owned && ::fchown(to, status.st_uid, status.st_gid) != 0) {
            (void)::fchown(to, static_cast<uid_t>(-1), status.st_gid);
            given &= ~SetIdBits;
        }
        if (::fchmod(to, given) != 0)
            error = errno;
    }
    if (error == 0)
        error = CopyAccessList(from, to, again);
    if (close_after)
        ::close(from);
    if (error != 0)
        return error;
    if (PrivateFile* slot = PrivateOf(to))
        slot->handle = -1; // it has its mode
    LastCopy.made = true;
    LastCopy.to = to;
    LastCopy.device = status.st_dev;
    LastCopy.inode = status.st_ino;
    LastCopy.mode = mode;
    LastCopy.owner = status.st_uid;
    LastCopy.group = status.st_gid;
    return 0;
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

void WriteOutFiles() {
    cache::WriteOutAll();
}

void RemoveCreatedFiles() {
    for (CreatedFile& entry : CreatedFiles) {
        if (!entry.noted)
            continue;
        if (StillCreatedAt(entry))
            (void)::unlinkat(entry.directory, entry.base, 0);
        FreeEntry(entry);
    }
}

} // namespace host

// SPDX-License-Identifier: BSD-2-Clause
// The system's file calls.
//
// Names are resolved through the directory handles of host_paths.h. Created files are replaced
// rather than reused and locked with a write lock until the process ends, so that two runs never
// write into one file and nobody else holds a handle on what a run writes. What the run accepted,
// holds and created is kept in the run's record (run_files.h), which decides what a failed run
// removes and whose rights bound what a run removes or accepts. Reads and writes of regular files
// go through the block cache (block_cache.h).

#include "block_cache.h"
#include "handle_value.h"
#include "host.h"
#include "host_paths.h"
#include "run_files.h"
#include "stored_name.h"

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

FileIdentity IdentityOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

run_files::FileOwner OwnerOf(const struct stat& status) {
    return {status.st_uid, status.st_gid};
}

// The probe's handle of the file accepted under the name, or -1.
int AcceptedHandle(const char* name) {
    const run_files::AcceptedFile* accepted = run_files::AcceptedAs(name);
    return accepted ? static_cast<int>(accepted->value) : -1;
}

bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

constexpr char AccessListAttribute[] = "system.posix_acl_access";
// Room for the longest access list an attribute holds.
unsigned char List[XATTR_SIZE_MAX];

// Whether the file has an access list beyond its mode bits.
bool HasAccessList(int fd) {
    return ::fgetxattr(fd, AccessListAttribute, nullptr, 0) >= 0;
}

// A file system without access lists has none to remove.
int RemoveAccessList(int fd) {
    if (::fremovexattr(fd, AccessListAttribute) == 0 || errno == ENODATA || Unsupported(errno))
        return 0;
    return errno;
}

// The source's access list, where it has one, for a file that has none (the create removed
// whatever a directory's default list gave it). A file system without lists has nothing to copy.
int CopyAccessList(int from, int to) {
    ssize_t length = ::fgetxattr(from, AccessListAttribute, List, sizeof List);
    if (length < 0)
        return errno == ENODATA || Unsupported(errno) ? 0 : errno;
    if (::fsetxattr(to, AccessListAttribute, List, static_cast<std::size_t>(length), 0) == 0)
        return 0;
    return Unsupported(errno) ? 0 : errno;
}

// A handle's flags without O_NONBLOCK: every open of an existing file is made with it, so that a
// lease or a FIFO never makes the run wait on someone else, and the file is then read and written
// as usual. The handle's flags are the open's: of those the call can change, the open gave none
// but O_NONBLOCK.
int ClearNonBlocking(int fd, int opened_with) {
    return ::fcntl(fd, F_SETFL, opened_with & ~O_NONBLOCK) == 0 ? 0 : errno;
}

// Without /proc a root run opens the file through the file system's own handle of it, which no
// rename or swap can redirect. A file system that gives no handles, or a run without the right
// to use them, refuses: a root run never opens a name that may have been swapped since its kind
// was checked. The handle is taken to the file system through its directory.
int ReopenByHandle(int object, int directory, int flags, int* fd) {
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    if (::name_to_handle_at(object, "", handle, &mount_id, AT_EMPTY_PATH) != 0)
        return EACCES;
    int mount = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mount < 0)
        return EACCES;
    *fd = ::open_by_handle_at(mount, handle, flags);
    int error = *fd < 0 ? errno : 0;
    ::close(mount);
    if (error == 0)
        return 0;
    return error == EWOULDBLOCK ? error : EACCES; // a lease answers as it would through /proc
}

// Opens the very file behind an O_PATH handle with the flags: through /proc, whatever its name
// leads to by now. Where /proc is missing, a root run opens it by its file system handle; any
// other run by its last name `base` in `directory`, and keeps it only if that is still the same
// file (such a run cannot be handed a file it could not open anyway). Never waits: see
// ClearNonBlocking.
int Reopen(int object, int directory, const char* base, int flags, int* fd) {
    flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    char path[32] = "/proc/self/fd/";
    std::size_t length = std::strlen(path);
    char digits[12];
    std::size_t count = 0;
    for (unsigned value = static_cast<unsigned>(object); count == 0 || value != 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        path[length++] = digits[--count];
    path[length] = '\0';
    *fd = ::open(path, flags);
    int error = *fd < 0 ? errno : 0;
    if (error == ENOENT) {
        if (::geteuid() == 0) {
            error = ReopenByHandle(object, directory, flags, fd);
        } else {
            *fd = ::openat(directory, base, flags | O_NOFOLLOW);
            error = *fd < 0 ? errno : 0;
        }
        struct stat opened, expected;
        if (error == 0 && (::fstat(*fd, &opened) != 0 || ::fstat(object, &expected) != 0))
            error = errno;
        else if (error == 0 && !SameFile(opened, expected))
            error = EACCES; // swapped since the walk
    }
    if (error == 0)
        error = ClearNonBlocking(*fd, flags);
    if (error != 0 && *fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
    return error;
}

// Resolves the name by the link rule and opens what it leads to; only a regular file, unless
// `any_kind`. Nothing of another kind is ever opened, so that naming a device does not act on it.
// The status is the one the kind was learnt from, of the very file opened; where `directory` is
// given, it receives the status of the directory the file was found in, the last hop of the walk.
// The last component is looked up as its directory stores it, as the replace names it later
// (stored_name.h).
int OpenNamed(const char* name, int flags, bool any_kind, int* fd, struct stat* status,
              struct stat* directory = nullptr) {
    paths::NameInDirectory at;
    if (int error = paths::LocateName(name, &at); error != 0)
        return error;
    char stored[NAME_MAX + 1];
    paths::UseStoredName(&at, stored);
    char base[NAME_MAX + 1];
    paths::Reached reached{.object = -1, .parent = -1, .base = base};
    if (int error = paths::Resolve(at, &reached); error != 0)
        return error;
    int found_in = reached.parent >= 0 ? reached.parent : at.directory;
    int error = 0;
    if (::fstat(reached.object, status) != 0)
        error = errno;
    else if (!any_kind && !S_ISREG(status->st_mode))
        error = S_ISDIR(status->st_mode) ? EISDIR : EACCES;
    else if (directory && ::fstatat(found_in, "", directory, AT_EMPTY_PATH) != 0)
        error = errno;
    else
        error = Reopen(reached.object, found_in, reached.base, flags, fd);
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
    if (run_files::AcceptedFile* accepted = run_files::AcceptedAs(name)) {
        fd = ::fcntl(static_cast<int>(accepted->value), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        if (accepted->read_from && ::lseek(fd, 0, SEEK_SET) != 0) {
            int error = errno;
            ::close(fd);
            return error;
        }
        accepted->read_from = true;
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

// The whole file, for a lock of the kind.
struct flock WholeFile(short kind) {
    struct flock lock {};
    lock.l_type = kind;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Runs keep each other off a file with a write lock on it: an open-file-description lock, which
// belongs to the handle and its duplicates, outlasting the close of any one of them. Only a
// handle open for writing can take one, so whoever merely may read the file cannot hold it
// against a run: a reader's lock is no run's, and never counts as held.
int HeldByAnotherRun(int fd) {
    struct flock lock = WholeFile(F_RDLCK); // answered only by a write lock
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return errno;
    return lock.l_type == F_WRLCK ? HeldByAnotherProcess : 0;
}

int TakeWriteLock(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    return errno == EAGAIN || errno == EACCES ? HeldByAnotherProcess : errno;
}

// Takes the run's write lock on a file that others may have open. A reader's lock stands in the
// way of it but stops nothing: the run then goes on without the lock, which no other run could
// take either.
int LockAgainstRuns(int fd) {
    int error = TakeWriteLock(fd);
    return error == HeldByAnotherProcess ? HeldByAnotherRun(fd) : error;
}

// In a directory with the sticky bit only a file's owner and the directory's may remove it; the
// record decides what the run may remove there (run_files::MayRemove).
bool MayRemove(paths::NameInDirectory at, const struct stat& file) {
    struct stat directory;
    if (::fstatat(at.directory, "", &directory, AT_EMPTY_PATH) != 0)
        return false;
    const run_files::DirectoryFacts facts = {
        .only_owners_remove = (directory.st_mode & S_ISVTX) != 0, .owner = directory.st_uid};
    return run_files::MayRemove(facts, file.st_uid, ::geteuid());
}

// Whether the status is the run's input's.
bool IsTheInput(const struct stat& status) {
    const run_files::InputFile* input = run_files::Input();
    return input && run_files::SameFile(input->identity, IdentityOf(status));
}

// Opens the file at a name the run creates or replaces, for writing, or answers why not: ENOENT
// when nothing lies there. Its kind is learnt from a handle that opens nothing, and the file
// opened is that very one, so that a FIFO, a socket or a device at the name, or swapped in for
// the file, is never opened: anything but a regular file is refused (access denied), and stays.
// Opening it for writing refuses a file the run may not write. With `spare_input`, the run's input
// (another name of it) is refused too, before it is opened.
int OpenRegularAt(paths::NameInDirectory at, int* fd, struct stat* status,
                  bool spare_input = false) {
    int object = ::openat(at.directory, at.base, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (object < 0)
        return errno;
    int error = 0;
    if (::fstat(object, status) != 0)
        error = errno;
    else if (!S_ISREG(status->st_mode) || (spare_input && IsTheInput(*status)))
        error = EACCES;
    else
        error = Reopen(object, at.directory, at.base, O_WRONLY, fd);
    ::close(object);
    return error;
}

// Makes room at a name where a file is to be created. Whatever lies there must be a regular file
// that the run could write (OpenRegularAt) and that no other run holds; it is removed, but only
// while its name still leads to it. The lock is taken, not just looked for, so that a run that
// created the file and has yet to lock it finds it taken over. The run's own input is never
// removed, whatever its lock says (a reader's lock keeps the run from taking its own): the layers
// above may leave it to this refusal to tell them that a working name leads to the input.
int ClearCreatedName(paths::NameInDirectory at) {
    int fd = -1;
    struct stat status;
    if (int error = OpenRegularAt(at, &fd, &status, true); error != 0)
        return error == ENOENT ? 0 : error;
    int error = LockAgainstRuns(fd);
    struct stat locked;
    if (error == 0 && !StillAt(at, fd, &locked))
        error = HeldByAnotherProcess; // another run took the name over in between
    if (error == 0 && !MayRemove(at, status))
        error = EACCES;
    if (error == 0 && ::unlinkat(at.directory, at.base, 0) != 0)
        error = errno;
    ::close(fd);
    return error;
}

// A created file that has not been given a mode yet takes the umask's default at its close; it
// would stay 0600 for good otherwise.
void GiveDefaultMode(Handle handle) {
    run_files::CreatedFile* created = run_files::WrittenThrough(handle);
    if (!created || !created->private_mode)
        return;
    created->private_mode = false;
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(HandleValue(handle), 0666 & ~mask);
}

// The file was given a mode of its own.
void ForgetPrivate(Handle handle) {
    if (run_files::CreatedFile* created = run_files::WrittenThrough(handle))
        created->private_mode = false;
}

// Notes the file just created in the record, by its name in a directory handle of its own: the
// run's directory table may give its handle up for another.
int NoteCreated(run_files::CreatedFile* entry, paths::NameInDirectory at, const struct stat& file) {
    if (!run_files::NoteName(*entry, at.base))
        return ENAMETOOLONG; // never: the create took the name, so it is at most NAME_MAX long
    int directory = at.directory == AT_FDCWD ? AT_FDCWD : ::fcntl(at.directory, F_DUPFD_CLOEXEC, 0);
    if (directory == -1)
        return errno;
    entry->noted = true;
    entry->owns_directory = directory != AT_FDCWD;
    entry->directory = directory;
    entry->identity = IdentityOf(file);
    entry->owner = OwnerOf(file);
    return 0;
}

// A created file that a rename gave another name is the run's result, no longer its own to remove.
void NoteRenamed(const struct stat& file) {
    while (run_files::CreatedFile* created = run_files::CreatedWithIdentity(IdentityOf(file)))
        run_files::Renamed(*created);
}

int Create(const char* name, Handle* handle) {
    // First, so that a refused create has not removed what lay at the name.
    run_files::CreatedFile* entry = run_files::RoomForCreated();
    if (!entry)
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
        if ((error = ClearCreatedName(at)) != 0)
            return error;
        run_files::Forget(name);
        fd = ::openat(at.directory, at.base, Flags, 0600);
        error = fd < 0 ? errno : 0;
    } else {
        run_files::Forget(name);
    }
    if (error != 0)
        return error;
    // A directory's default access list gives the new file one of its own. Its mask, from the
    // mode 0600, lets none of the users and groups it names in yet; it goes before anything could
    // raise that mask, so that the file is only ever as open as its mode says.
    int list_error = RemoveAccessList(fd);
    // Between the create and the lock, another run may have found the new file and taken the
    // name over; the name must still lead here once the lock is held.
    error = TakeWriteLock(fd);
    struct stat created;
    if (error == 0 && !StillAt(at, fd, &created))
        error = HeldByAnotherProcess;
    int held = error == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (error == 0 && held < 0)
        error = errno;
    if (error == 0 && (error = list_error) == 0)
        error = NoteCreated(entry, at, created);
    if (error != 0 && held >= 0)
        (void)::unlinkat(at.directory, at.base, 0); // locked and still at the name: the run's own
    if (error != 0) {
        if (held >= 0)
            ::close(held);
        ::close(fd);
        return error;
    }
    run_files::HoldUntilExit(held);
    entry->writing = true;
    entry->writer = HandleFromValue(fd);
    entry->private_mode = true;
    cache::StartUse(HandleFromValue(fd), cache::Use::Writing, true);
    *handle = HandleFromValue(fd);
    return 0;
}

int Close(Handle handle) {
    GiveDefaultMode(handle);
    run_files::WriterClosed(handle);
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

// Whether someone other than the running user may put files in the directory.
bool OthersMayPlace(const struct stat& directory) {
    return directory.st_uid != ::geteuid() || (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The type is learnt from a handle that opens nothing, and only a regular file is then opened
// for reading and writing: naming a device, directly or through a link, must not act on it.
// In a run on another user's input, the record decides whether the file found may be accepted
// (run_files::MayAcceptForInputOwner).
int ProbeRegularFile(const char* name) {
    // Only a file probed after another user's input has its directory looked at.
    const run_files::FileOwner* input_owner =
        run_files::Input() ? run_files::OtherUsersInput(::geteuid()) : nullptr;
    int fd = -1;
    struct stat status, directory;
    if (int error =
            OpenNamed(name, O_RDWR, false, &fd, &status, input_owner ? &directory : nullptr);
        error != 0)
        return error;
    if (input_owner) {
        const run_files::ProbedFile probed = {.owner = OwnerOf(status),
                                              .others_may_read = (status.st_mode & S_IROTH) != 0,
                                              .group_may_read = (status.st_mode & S_IRGRP) != 0,
                                              .has_access_list = HasAccessList(fd),
                                              .others_may_place = OthersMayPlace(directory)};
        if (!run_files::MayAcceptForInputOwner(probed, *input_owner)) {
            ::close(fd);
            return EACCES;
        }
    }
    (void)run_files::KeepAccepted(name, {.opened = true,
                                         .read_from = false,
                                         .value = fd,
                                         .identity = IdentityOf(status),
                                         .owner = OwnerOf(status)});
    return 0;
}

int HoldFile(const char* name) {
    int accepted = AcceptedHandle(name);
    if (accepted < 0)
        return ENOENT;
    int held = ::fcntl(accepted, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return errno;
    if (int error = LockAgainstRuns(held); error != 0) {
        ::close(held);
        return error;
    }
    run_files::HoldUntilExit(held);
    return 0;
}

// What lies at a name that a file is to replace, checked as a create's clearing would check it,
// and left where it is. Another run's write lock counts, looked for without taking one.
int CheckReplaceableAt(paths::NameInDirectory at) {
    int fd = -1;
    struct stat status;
    if (int error = OpenRegularAt(at, &fd, &status); error != 0)
        return error == ENOENT ? 0 : error;
    int error = MayRemove(at, status) ? HeldByAnotherRun(fd) : EACCES;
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
    run_files::Forget(from);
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
bool LeadsTo(paths::NameInDirectory at, const struct stat& at_name, const FileIdentity& file) {
    struct stat named = at_name;
    if (S_ISLNK(at_name.st_mode) && ::fstatat(at.directory, at.base, &named, 0) != 0)
        return false;
    return run_files::SameFile(IdentityOf(named), file);
}

// The result takes the input's name only while that name still leads to the file that was read:
// an upload moved onto the name during the run, or the input removed, must be neither overwritten
// nor brought back. The exchange leaves what lay at the name under the working name, where it is
// checked once more: had the name changed between the check and the exchange, the exchange is
// undone at once. Then the old input goes.
int ReplaceAccepted(paths::NameInDirectory source, paths::NameInDirectory target,
                    const run_files::AcceptedFile& accepted) {
    struct stat named;
    if (::fstatat(target.directory, target.base, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NotTheFileRead : errno;
    if (!LeadsTo(target, named, accepted.identity))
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
    // The result takes the name as the directory stores it, not as `to` spells it.
    char stored[NAME_MAX + 1];
    paths::UseStoredName(&target, stored);
    int error = 0;
    if (const run_files::AcceptedFile* accepted = run_files::AcceptedAs(to)) {
        error = ReplaceAccepted(source, target, *accepted);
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
    run_files::Forget(to);
    return 0;
}

// The status of the named file: the accepted file for an accepted name, else what the name leads
// to, following a link, looked up as its directory stores it, as the probe looks up an accepted
// one (FUSE may number one file differently under each spelling).
int StatusOf(const char* name, struct stat* status) {
    if (int accepted = AcceptedHandle(name); accepted >= 0)
        return ::fstat(accepted, status) == 0 ? 0 : errno;
    paths::NameInDirectory at;
    if (int error = paths::LocateName(name, &at); error != 0)
        return error;
    char stored[NAME_MAX + 1];
    paths::UseStoredName(&at, stored);
    return ::fstatat(at.directory, at.base, status, 0) == 0 ? 0 : errno;
}

// An open file stays the file it is: an accepted one's identity is the probe's.
int Identify(const char* name, FileIdentity* identity) {
    if (const run_files::AcceptedFile* accepted = run_files::AcceptedAs(name)) {
        *identity = accepted->identity;
        return 0;
    }
    struct stat status;
    if (int error = StatusOf(name, &status); error != 0)
        return error;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return 0;
}

// The file whose permissions are copied or followed, and its status now: the accepted file for an
// accepted name, else the regular file the name leads to, opened here (*close_after).
int OpenSource(const char* name, int* fd, struct stat* status, bool* close_after) {
    *fd = AcceptedHandle(name);
    *close_after = *fd < 0;
    if (*close_after)
        return OpenNamed(name, O_RDONLY, false, fd, status);
    return ::fstat(*fd, status) == 0 ? 0 : errno;
}

// Gives the open file the mode. A volume that keeps no modes of its own (FAT, where the mount
// options set every file's) may refuse the change even to the file's owner, whom any other volume
// lets change it: the file then has what that volume gives every file, which is no failure of the
// run. A file given away to another owner meanwhile stays refused as before.
int SetMode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0)
        return 0;
    int error = errno;
    struct stat status;
    if (Unsupported(error) ||
        (error == EPERM && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid()))
        return 0;
    return error;
}

// The mode and owner of the named file (an accepted name's file as it is now, since its owner may
// have changed them during the run), for the open file. The file stays private until the end,
// when only its rename is left: the owner and group first, while the mode is still 0600 (a change
// of owner clears the set-id bits, which the mode then puts back), then the access list, then
// the mode. Set-id bits travel only with the owner and group they were set for: a file that
// cannot be given both loses them, or a run would make a program that runs with its own rights.
int CopyPermissions(const char* from_name, Handle to_handle) {
    int to = HandleValue(to_handle);
    struct stat status;
    int from = -1;
    bool close_after = false;
    if (int error = OpenSource(from_name, &from, &status, &close_after); error != 0)
        return error;
    constexpr mode_t SetIdBits = S_ISUID | S_ISGID;
    mode_t mode = status.st_mode & 07777;
    // A private file as it was created may have the source's owner and group already (a user's
    // own file in a directory of the user's): a change to the same would change nothing, as a
    // new file has no set-id bits or capabilities to clear.
    const run_files::CreatedFile* created = run_files::WrittenThrough(to_handle);
    bool owned = created && created->private_mode && created->owner.user == status.st_uid &&
                 created->owner.group == status.st_gid;
    if (!owned && ::fchown(to, status.st_uid, status.st_gid) != 0) {
        (void)::fchown(to, static_cast<uid_t>(-1), status.st_gid);
        mode &= ~SetIdBits;
    }
    int error = CopyAccessList(from, to);
    if (error == 0)
        error = SetMode(to, mode);
    if (close_after)
        ::close(from);
    if (error == 0)
        ForgetPrivate(to_handle); // it has its mode
    return error;
}

// The open file keeps the running user as its owner and takes the mode a new file takes, 0666
// less the umask, but is opened to no one the named file is closed to: its group gets no more
// than the named file's group (its access list's mask, where it has one), and only where the two
// files share their group; others get no more than the named file gives them. The access list
// the create removed stays removed: it could name anyone.
int LimitPermissions(const char* from_name, Handle to_handle) {
    int to = HandleValue(to_handle);
    struct stat source, target;
    int from = -1;
    bool close_after = false;
    if (int error = OpenSource(from_name, &from, &source, &close_after); error != 0)
        return error;
    if (close_after)
        ::close(from);
    if (::fstat(to, &target) != 0)
        return errno;
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t open_to = S_IRUSR | S_IWUSR | (source.st_mode & (S_IROTH | S_IWOTH));
    if (target.st_gid == source.st_gid)
        open_to |= source.st_mode & (S_IRGRP | S_IWGRP);
    if (int error = SetMode(to, 0666 & ~mask & open_to); error != 0)
        return error;
    ForgetPrivate(to_handle);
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
    .LimitPermissions = LimitPermissions,
};

void WriteOutFiles() {
    cache::WriteOutAll();
}

namespace run_files {

void CloseSystemValue(SystemValue value) {
    ::close(static_cast<int>(value));
}

bool StillAtItsName(const CreatedFile& file) {
    struct stat status;
    return ::fstatat(static_cast<int>(file.directory), NameOf(file), &status,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(IdentityOf(status), file.identity);
}

// Only while the name still leads to the run's own file: what another run put there stays.
void RemoveFromItsName(CreatedFile& file) {
    if (StillAtItsName(file))
        (void)::unlinkat(static_cast<int>(file.directory), NameOf(file), 0);
}

} // namespace run_files

} // namespace host

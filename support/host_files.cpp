// The system's file calls.
//
// Names are resolved through the directory handles of host_names.h. Created files are replaced
// rather than reused and locked with flock until the process ends, so that two runs never write
// into one file and nobody else holds a handle on what a run writes.
//
// The stream layer moves bytes in small transfers (128 bytes by default). For regular files the
// host gathers them, as a disk cache would: it reads ahead in large blocks and serves the small
// reads from them, and it collects small writes into large system calls. Devices, terminals and
// pipes go straight through. Gathered writes reach the file when the buffer fills, when the file
// is synced or closed, before any delete or rename, and when the run ends; a failure found then
// is answered on the call that caused the write-out.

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

constexpr std::size_t BlockSize = 64 * 1024;
// A stream's buffer size is 16 bits wide, so one transfer always fits into an empty block.
static_assert(BlockSize > UINT16_MAX);
// Reads this large gain nothing from a block in between: they go straight to the file.
constexpr std::size_t DirectReadSize = 16 * 1024;
// The programs hold at most three files open at once; more simply go unbuffered.
constexpr int SlotCount = 4;

enum class SlotUse : unsigned char { Free, Reading, Writing };

struct FileSlot {
    SlotUse use;
    Handle handle;
    std::size_t begin; // reading: next unserved byte of the block
    std::size_t end;   // reading: bytes in the block; writing: bytes gathered
    off_t written_out; // writing: bytes already handed to the file
    unsigned char block[BlockSize];
};

FileSlot Slots[SlotCount];

FileSlot* SlotOf(Handle handle) {
    static FileSlot* last_used = &Slots[0]; // transfers come in long runs on one handle
    if (last_used->use != SlotUse::Free && last_used->handle == handle)
        return last_used;
    for (FileSlot& slot : Slots) {
        if (slot.use != SlotUse::Free && slot.handle == handle) {
            last_used = &slot;
            return &slot;
        }
    }
    return nullptr;
}

// Only regular files are gathered; `mode` is the open file's, from the fstat its open made.
void TakeSlot(Handle handle, SlotUse use, mode_t mode) {
    if (!S_ISREG(mode))
        return;
    for (FileSlot& slot : Slots) {
        if (slot.use == SlotUse::Free) {
            slot.use = use;
            slot.handle = handle;
            slot.begin = slot.end = 0;
            slot.written_out = 0;
            // Touch the whole block now: a small file then costs the same memory as a large
            // one, instead of the large one paging the block in as it goes.
            std::memset(slot.block, 0, sizeof slot.block);
            return;
        }
    }
}

// Writes every byte, retrying interrupted and partial writes. Answers 0 or the error that
// stopped it; *written tells how many bytes reached the file.
int WriteThrough(Handle handle, const unsigned char* bytes, std::size_t count,
                 std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < count) {
        ssize_t n = ::write(handle, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : ENOSPC; // a write that takes nothing: the disk is full
            break;
        }
    }
    *written = done;
    return error;
}

int ReadThrough(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    for (;;) {
        ssize_t n = ::read(handle, buffer, size);
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

// Writes out what a writing slot gathered. What did not fit is dropped with the failure: the
// file keeps the bytes that fitted, as it would have without gathering.
enum class Writeback { Start, Leave };

int FlushSlot(FileSlot& slot, Writeback writeback = Writeback::Leave) {
    if (slot.use != SlotUse::Writing || slot.end == 0)
        return 0;
    std::size_t written = 0;
    int error = WriteThrough(slot.handle, slot.block, slot.end, &written);
    slot.end = 0;
    // A full block in a long write starts on its way to the disk now, so that the sync before
    // the input's deletion finds little left to wait for. Only a hint: the sync itself decides.
    if (error == 0 && writeback == Writeback::Start)
        (void)::sync_file_range(slot.handle, slot.written_out, static_cast<off_t>(written),
                                SYNC_FILE_RANGE_WRITE);
    slot.written_out += static_cast<off_t>(written);
    return error;
}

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
        TakeSlot(fd, SlotUse::Reading, status.st_mode);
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

// Created files that have not been given a mode yet; they take the umask's default at close.
Handle PrivateFiles[SlotCount] = {-1, -1, -1, -1};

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
    TakeSlot(fd, SlotUse::Writing, S_IFREG);
    *handle = fd;
    return 0;
}

// Serves a read from the block, refilling it as often as needed, so that a read answers as many
// bytes as the file itself would have answered.
int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    FileSlot* slot = SlotOf(handle);
    if (!slot || slot->use != SlotUse::Reading ||
        (size >= DirectReadSize && slot->begin == slot->end))
        return ReadThrough(handle, buffer, size, got);
    if (slot->end - slot->begin >= size) { // the common case: the block holds the whole read
        std::memcpy(buffer, slot->block + slot->begin, size);
        slot->begin += size;
        *got = size;
        return 0;
    }
    std::size_t served = 0;
    while (served < size) {
        if (slot->begin == slot->end) {
            slot->begin = slot->end = 0;
            int error = ReadThrough(handle, slot->block, BlockSize, &slot->end);
            if (error != 0 && served == 0)
                return error;
            if (error != 0 || slot->end == 0)
                break; // the end, or a failure that the next read meets again
        }
        std::size_t part = slot->end - slot->begin;
        if (part > size - served)
            part = size - served;
        std::memcpy(buffer + served, slot->block + slot->begin, part);
        slot->begin += part;
        served += part;
    }
    *got = served;
    return 0;
}

int Write(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    FileSlot* slot = SlotOf(handle);
    if (!slot || slot->use != SlotUse::Writing)
        return WriteThrough(handle, bytes, count, written);
    if (slot->end + count > BlockSize) {
        if (int error = FlushSlot(*slot); error != 0) {
            *written = 0;
            return error;
        }
    }
    std::memcpy(slot->block + slot->end, bytes, count);
    slot->end += count;
    *written = count;
    if (slot->end == BlockSize)
        return FlushSlot(*slot, Writeback::Start);
    return 0;
}

int Close(Handle handle) {
    GiveDefaultMode(handle);
    int error = 0;
    if (FileSlot* slot = SlotOf(handle)) {
        error = FlushSlot(*slot);
        slot->use = SlotUse::Free;
    }
    if (::close(handle) != 0 && error == 0)
        error = errno;
    return error;
}

int Sync(Handle handle) {
    if (FileSlot* slot = SlotOf(handle))
        if (int error = FlushSlot(*slot); error != 0)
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

int Delete(const char* name) {
    FlushFiles();
    names::Placed at;
    if (int error = names::Place(name, &at); error != 0)
        return error;
    names::Forget(name);
    return ::unlinkat(at.directory, at.base, 0) == 0 ? 0 : errno;
}

int RenameNoReplace(const char* from, const char* to) {
    FlushFiles();
    names::Placed source, target;
    if (int error = names::Place(from, &source); error != 0)
        return error;
    if (int error = names::Place(to, &target); error != 0)
        return error;
    names::Forget(from);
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
    FlushFiles();
    names::Placed source, target;
    if (int error = names::Place(from, &source); error != 0)
        return error;
    if (int error = names::Place(to, &target); error != 0)
        return error;
    if (Handle accepted = names::AcceptedHandle(to); accepted >= 0) {
        struct stat accepted_file, named;
        if (::fstat(accepted, &accepted_file) != 0)
            return errno;
        if (::fstatat(target.directory, target.base, &named, 0) == 0 &&
            !SameFile(accepted_file, named))
            return EEXIST; // another file took the accepted one's place during the run
    }
    names::Forget(from);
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
    OpenRead,        Create,           Read,   Write,           Close,      Sync,
    IsCharDevice,    ProbeRegularFile, Delete, RenameNoReplace, RenameOver, Identify,
    CopyPermissions,
};

const FileCalls* Files = &SystemFiles;

void InstallFileCalls(const FileCalls* calls) {
    Files = calls ? calls : &SystemFiles;
}

void FlushFiles() {
    for (FileSlot& slot : Slots)
        (void)FlushSlot(slot);
}

bool DirectoryOfNameMissing(const char* name) {
    const char* last_slash = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '/')
            last_slash = p;
    if (!last_slash)
        return false; // the current directory is there
    char directory[4096];
    std::size_t length = static_cast<std::size_t>(last_slash - name);
    if (length == 0)
        return false; // the root
    if (length >= sizeof directory)
        return true;
    for (std::size_t i = 0; i < length; ++i)
        directory[i] = name[i];
    directory[length] = '\0';
    struct stat status;
    return ::stat(directory, &status) != 0 || !S_ISDIR(status.st_mode);
}

} // namespace host

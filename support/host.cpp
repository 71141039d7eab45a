/*
 * Carries out file, terminal and signal work through POSIX and Linux calls. The file operations
 * are gathered in the SystemFiles table and reached through the Files pointer, which
 * InstallFileCalls can aim at another table; apart from IsCharDevice, they answer 0 or an errno
 * value and hand results back through pointers. A break signal only sets a flag that the caller
 * supplied, and RestoreHandlers puts back the signal actions that InstallBreakHandler saved.
 */
#include "host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

int OpenRead(const char* name, Handle* handle) {
    int fd = ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    *handle = fd;
    return 0;
}

// An existing file is emptied, but a symbolic link as the last part of the name is refused
// (O_NOFOLLOW), so the link's target is not truncated. The umask narrows 0666.
int Create(const char* name, Handle* handle) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    *handle = fd;
    return 0;
}

// Success with a count of 0 is the end of the file; a count below size is no failure. On failure
// *got is left unset.
int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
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

// A full disk shows as a write that stops short; the caller sees the count it got.
int Write(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        *written = done;
        // An error after some progress is dropped in favour of the short count: of 8192 bytes,
        // 4096 written and then ENOSPC answers 0 with *written = 4096. Only a failure before the
        // first byte answers errno.
        if (n < 0 && done == 0)
            return errno;
        return 0;
    }
    *written = done;
    return 0;
}

// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit a
// file that got the same number.
int Close(Handle handle) {
    return ::close(handle) == 0 ? 0 : errno;
}

int Sync(Handle handle) {
    return ::fsync(handle) == 0 ? 0 : errno;
}

bool IsCharDevice(Handle handle) {
    struct stat status;
    return ::fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
}

// Opening for both reading and writing without O_CREAT lets the system refuse missing and
// read-only files itself; O_NONBLOCK keeps the open from waiting on a device.
int ProbeRegularFile(const char* name) {
    int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
    ::close(fd);
    return error;
}

int Delete(const char* name) {
    return ::unlink(name) == 0 ? 0 : errno;
}

int RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system refuses the flag: a link cannot replace an existing name either.
    if (::link(from, to) != 0)
        return errno;
    if (::unlink(from) != 0) {
        // Saved first, because the unlink that takes back the new name may overwrite errno.
        int error = errno;
        ::unlink(to);
        return error;
    }
    return 0;
}

// stat follows symbolic links, so a link and its target get the same device and inode pair, as do
// two hard links.
int Identify(const char* name, FileIdentity* identity) {
    struct stat status;
    if (::stat(name, &status) != 0)
        return errno;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return 0;
}

int CopyPermissions(const char* from_name, Handle to) {
    struct stat status;
    if (::stat(from_name, &status) != 0)
        return errno;
    // Owner first: changing it clears the set-id bits that the mode then puts back.
    if (::fchown(to, status.st_uid, status.st_gid) != 0) {
        // Not allowed to give the file away: keep our own owner, but try the group.
        (void)::fchown(to, static_cast<uid_t>(-1), status.st_gid);
    }
    // The mask drops the file type bits: 0100644 becomes 0644.
    return ::fchmod(to, status.st_mode & 07777) == 0 ? 0 : errno;
}

struct sigaction SavedBreakAction;
struct sigaction SavedPipeAction;
bool HandlersInstalled;
volatile std::sig_atomic_t* BreakFlag;

void OnBreak(int) {
    if (BreakFlag)
        *BreakFlag = 1;
}

} // namespace

// Filled by position, so the order must match the fields of FileCalls.
const FileCalls SystemFiles = {
    OpenRead,     Create,           Read,   Write,           Close,    Sync,
    IsCharDevice, ProbeRegularFile, Delete, RenameNoReplace, Identify, CopyPermissions,
};

const FileCalls* Files = &SystemFiles;

void InstallFileCalls(const FileCalls* calls) {
    Files = calls ? calls : &SystemFiles;
}

// Nothing to do: Write hands its bytes to the system at once.
void FlushFiles() {}

// For "a/b/c.txt" the last slash is at index 3, so "a/b" is checked. A stat that fails for
// whatever reason counts as missing.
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
    // 4095 bytes is the longest directory that leaves room for the NUL.
    if (length >= sizeof directory)
        return true;
    for (std::size_t i = 0; i < length; ++i)
        directory[i] = name[i];
    directory[length] = '\0';
    struct stat status;
    return ::stat(directory, &status) != 0 || !S_ISDIR(status.st_mode);
}

bool IsTerminal(Handle handle) {
    return ::isatty(handle) == 1;
}

// 0 means that the width is unknown.
int TerminalColumns(Handle handle) {
    struct winsize size {};
    if (::ioctl(handle, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void DiscardTerminalInput(Handle handle) {
    if (::isatty(handle) == 1)
        ::tcflush(handle, TCIFLUSH);
}

void WriteAllBytes(Handle handle, const unsigned char* bytes, std::size_t count) {
    std::size_t written = 0;
    (void)Write(handle, bytes, count, &written);
}

// _exit runs no atexit handlers and flushes no stdio buffers.
void ExitProcess(int status) {
    ::_exit(status);
}

void InstallBreakHandler(volatile std::sig_atomic_t* break_flag) {
    // Set before the handler is installed, so that a break arriving at once finds its flag.
    BreakFlag = break_flag;
    struct sigaction on_break {};
    on_break.sa_handler = OnBreak;
    // Interrupted calls that can be restarted resume after the handler, so a break shows only
    // where the flag is looked at.
    on_break.sa_flags = SA_RESTART;
    sigemptyset(&on_break.sa_mask);
    // With SIGPIPE ignored, writing to a pipe without a reader fails with EPIPE instead of ending
    // the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &on_break, &SavedBreakAction);
    ::sigaction(SIGPIPE, &ignore, &SavedPipeAction);
    HandlersInstalled = true;
}

void RestoreHandlers() {
    if (!HandlersInstalled)
        return;
    // Cleared so that a second call changes nothing.
    HandlersInstalled = false;
    ::sigaction(SIGINT, &SavedBreakAction, nullptr);
    ::sigaction(SIGPIPE, &SavedPipeAction, nullptr);
}

} // namespace host

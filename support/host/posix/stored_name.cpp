// SPDX-License-Identifier: BSD-2-Clause
#include "stored_name.h"

#include "run_directories.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace host::paths {
namespace {

char OtherCase(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameButForCase(const char* a, const char* b) {
    for (; *a && Folded(*a) == Folded(*b); ++a, ++b) {
    }
    return *a == *b;
}

bool SameTimes(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The status of the entry `name` shows the file `named` is: its identity, or on FUSE, which may
// number one file differently under two spellings, everything else the two names report of it.
bool IsTheFile(int directory, const char* name, const struct stat& named, bool on_fuse) {
    struct stat status;
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (status.st_dev == named.st_dev && status.st_ino == named.st_ino)
        return true;
    return on_fuse && status.st_dev == named.st_dev && status.st_mode == named.st_mode &&
           status.st_nlink == named.st_nlink && status.st_uid == named.st_uid &&
           status.st_size == named.st_size && SameTimes(status.st_mtim, named.st_mtim) &&
           SameTimes(status.st_ctim, named.st_ctim);
}

using run_directories::LetterCase;

// The current directory's answer: the run never changes its working directory, whose names are
// looked up without a handle of the run's own.
LetterCase CurrentDirectoryCase = LetterCase::NotAsked;

LetterCase KnownLetterCase(int directory) {
    return directory == AT_FDCWD ? CurrentDirectoryCase : run_directories::LetterCaseOf(directory);
}

void NoteLetterCase(int directory, LetterCase answer) {
    if (directory == AT_FDCWD)
        CurrentDirectoryCase = answer;
    else
        run_directories::NoteLetterCase(directory, answer);
}

// File systems on which only a directory marked to fold letter case folds it.
bool FoldsOnlyWhereMarked(const struct statfs& volume) {
    constexpr decltype(volume.f_type) Marking[] = {EXT4_SUPER_MAGIC, F2FS_SUPER_MAGIC, TMPFS_MAGIC};
    for (auto type : Marking)
        if (volume.f_type == type)
            return true;
    return false;
}

// What the volume says of the directory without a look-up of a name: a look-up of a name that is
// not there waits on the directory's lock, where parallel runs create and rename. A volume that
// folds only where a directory is marked tells by the directory's flags; of any other, only
// look-ups of the names tell.
LetterCase AskVolume(int directory) {
    struct statfs volume;
    if ((directory == AT_FDCWD ? ::statfs(".", &volume) : ::fstatfs(directory, &volume)) != 0 ||
        !FoldsOnlyWhereMarked(volume))
        return LetterCase::MayFold;
    // The flags are read through a handle that opens the directory itself, which a directory
    // the user may not read (only search) refuses.
    int opened = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return LetterCase::MayFold;
    int flags = 0;
    const bool marked = ::ioctl(opened, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL);
    ::close(opened);
    return marked ? LetterCase::MayFold : LetterCase::Apart;
}

// Room for a few hundred entries at a time; a directory is read in as many calls as it takes.
alignas(dirent64) unsigned char Listing[32768];

// True when the directory stores the entry `at.base` finds, whose status (not following a link)
// is `named`, under another spelling, which is then written into `stored`.
bool FindStoredName(NameInDirectory at, const struct stat& named, char* stored) {
    std::size_t length = std::strlen(at.base);
    if (length > NAME_MAX)
        return false;
    char swapped[NAME_MAX + 1];
    bool has_letters = false;
    for (std::size_t i = 0; i <= length; ++i) {
        swapped[i] = OtherCase(at.base[i]);
        has_letters = has_letters || swapped[i] != at.base[i];
    }
    struct stat other;
    if (!has_letters)
        return false;
    if (::fstatat(at.directory, swapped, &other, AT_SYMLINK_NOFOLLOW) != 0) {
        // The volume tells the two spellings apart: the name is the entry's own, and so is every
        // other name the directory finds.
        if (errno == ENOENT)
            NoteLetterCase(at.directory, LetterCase::Apart);
        return false;
    }
    int listing = ::openat(at.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return false;
    struct statfs volume;
    const bool on_fuse = ::fstatfs(listing, &volume) == 0 && volume.f_type == FUSE_SUPER_MAGIC;
    bool found = false;
    bool exact = false;
    for (ssize_t got; !exact && (got = ::getdents64(listing, Listing, sizeof Listing)) > 0;) {
        for (ssize_t offset = 0; offset < got && !exact;) {
            const auto* entry = reinterpret_cast<const dirent64*>(Listing + offset);
            offset += entry->d_reclen;
            if (std::strcmp(entry->d_name, at.base) == 0) {
                exact = true;
            } else if (!found && SameButForCase(entry->d_name, at.base) &&
                       IsTheFile(at.directory, entry->d_name, named, on_fuse)) {
                std::memcpy(stored, entry->d_name, length + 1);
                found = true;
            }
        }
    }
    ::close(listing);
    return found && !exact;
}

} // namespace

void UseStoredName(NameInDirectory* at, char* room) {
    LetterCase known = KnownLetterCase(at->directory);
    if (known == LetterCase::NotAsked) {
        known = AskVolume(at->directory);
        NoteLetterCase(at->directory, known);
    }
    if (known == LetterCase::Apart)
        return;
    struct stat named;
    if (::fstatat(at->directory, at->base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        FindStoredName(*at, named, room))
        at->base = room;
}

} // namespace host::paths

// SPDX-License-Identifier: BSD-2-Clause
#include "scratch_directory.h"

#include "unprivileged_user.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes the entry and, for a directory, everything in it. A directory is given back to its
// owner first (a test may have made it read-only); nothing else is changed, and a symbolic link
// is removed as the link itself. Every step goes from the directory above, so that trees deeper
// than the longest path the host takes go too.
void RemoveEntry(int parent, const char* name) {
    struct stat status;
    // An entry that is already gone, or whose status cannot be read, ends the removal here without
    // a report.
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(status.st_mode)) {
        unlinkat(parent, name, 0);
        return;
    }
    // Listing a directory needs its read bit, and unlinking inside it the write and search bits,
    // so the mode is widened before the open. Links and plain files have already returned above.
    fchmodat(parent, name, 0700, 0);
    int handle = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* directory = handle >= 0 ? fdopendir(handle) : nullptr) {
        // The names are gathered before the first removal, because POSIX leaves open what readdir
        // returns for entries that change during the walk.
        std::vector<std::string> names;
        while (const dirent* entry = readdir(directory)) {
            std::string entry_name = entry->d_name;
            if (entry_name != "." && entry_name != "..")
                names.push_back(entry_name);
        }
        for (const std::string& entry_name : names)
            RemoveEntry(dirfd(directory), entry_name.c_str());
        closedir(directory);
    } else if (handle >= 0) {
        // fdopendir takes over the descriptor only when it succeeds, and closedir then closes it;
        // after a failure it is still ours to close.
        close(handle);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

ScratchDirectory::ScratchDirectory(ScratchUse use) {
    const char* base = use == ScratchUse::Tests ? TestScratchRoot() : nullptr;
    if (!base)
        base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; without this test the pattern would start at the root
    // directory.
    if (!base || !*base)
        base = use == ScratchUse::Fuzzing && access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                                                                                  : "/tmp";
    std::string pattern = std::string(base) + (use == ScratchUse::Fuzzing ? "/tools-fuzz-XXXXXX"
                                                                          : "/tools-test-XXXXXX");
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch directory from " + pattern + ": " +
                                 std::strerror(errno));
    // mkdtemp has written the name it made over the six X's of the pattern, in place.
    path_ = pattern;
    if (use != ScratchUse::Fuzzing && WhyNoUnprivilegedUser() == nullptr &&
        TheUnprivilegedUser().switches) {
        const UnprivilegedUser& user = TheUnprivilegedUser();
        if (chown(path_.c_str(), user.uid, user.gid) != 0) {
            // The code is saved first because rmdir may overwrite errno. The directory is removed
            // here by hand: a constructor that throws gets no destructor call.
            int error = errno;
            rmdir(path_.c_str());
            throw std::runtime_error("cannot give the scratch directory " + path_ +
                                     " to the unprivileged user: " + std::strerror(error));
        }
    }
}

const char* TestScratchRoot() {
    const char* root = std::getenv("TOOLS_SCRATCH_ROOT");
    return root && *root ? root : nullptr;
}

ScratchDirectory::~ScratchDirectory() {
    Remove();
}

void ScratchDirectory::Remove() {
    // An empty path_ marks the directory as already removed, which makes a second call, such as
    // the destructor's after an explicit Remove, do nothing.
    if (path_.empty())
        return;
    RemoveEntry(AT_FDCWD, path_.c_str());
    path_.clear();
}

std::vector<std::string> ScratchDirectory::Entries() const {
    return EntryNames(path_);
}

std::vector<std::string> EntryNames(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* stream = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(stream)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(stream);
    }
    // readdir promises no order, so sorting is what lets callers compare lists directly.
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        KitFailure("cannot read the status of " + path + ": " + std::strerror(errno));
    return status;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "scratch_directory.h"

#include "unprivileged_user.h"

#include <gtest/gtest.h>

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
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(status.st_mode)) {
        unlinkat(parent, name, 0);
        return;
    }
    fchmodat(parent, name, 0700, 0);
    int handle = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* directory = handle >= 0 ? fdopendir(handle) : nullptr) {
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
        close(handle);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

ScratchDirectory::ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tools-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch directory from " + pattern + ": " +
                                 std::strerror(errno));
    path_ = pattern;
    if (WhyNoUnprivilegedUser() == nullptr && TheUnprivilegedUser().switches) {
        const UnprivilegedUser& user = TheUnprivilegedUser();
        if (chown(path_.c_str(), user.uid, user.gid) != 0) {
            int error = errno;
            rmdir(path_.c_str());
            throw std::runtime_error("cannot give the scratch directory " + path_ +
                                     " to the unprivileged user: " + std::strerror(error));
        }
    }
}

ScratchDirectory::~ScratchDirectory() {
    RemoveEntry(AT_FDCWD, path_.c_str());
}

std::vector<std::string> ScratchDirectory::Entries() const {
    std::vector<std::string> names;
    if (DIR* directory = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
        return;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (close(fd) != 0)
        ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot read " << path << ": " << std::strerror(errno);
        return bytes;
    }
    char block[4096];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0)
            ADD_FAILURE() << "cannot read " << path << ": " << std::strerror(errno);
        if (got <= 0)
            break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

std::string TakeFile(const std::string& path) {
    std::string bytes = ReadFile(path);
    if (unlink(path.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << path << ": " << std::strerror(errno);
    return bytes;
}

bool PathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
    return status;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "fault_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Only a failed mkdir fails the test; without root, or when the mount is refused, why_ is set and
// the test can skip.
SmallFileSystem::SmallFileSystem(const std::string& mount_point, const std::string& options)
    : mount_point_(mount_point) {
    if (geteuid() != 0) {
        why_ = "mounting a tmpfs needs root";
        return;
    }
    if (mkdir(mount_point.c_str(), 0700) != 0) {
        why_ = "cannot make the mount point " + mount_point + ": " + std::strerror(errno);
        ADD_FAILURE() << why_;
        return;
    }
    // Private like the scratch directory it lies in.
    const std::string all_options = options + ",mode=0700";
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, all_options.c_str()) != 0) {
        why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree even while files on it are open, so rmdir can
    // follow.
    if (mounted_ && umount2(mount_point_.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "cannot unmount " << mount_point_ << ": " << std::strerror(errno);
    rmdir(mount_point_.c_str());
}

bool SmallFileSystem::RemountReadOnly() {
    return mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::string LineFeedText(std::size_t size, unsigned seed) {
    std::string text;
    // The last line may overshoot by up to 89 bytes, which the spare 100 covers.
    text.reserve(size + 100);
    // Unsigned arithmetic wraps, so a given size and seed always produce the same text.
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        std::size_t length = (state >> 16) % 90;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + (state + i * 7) % 26);
        text += '\n';
    }
    // Cuts to the exact size, so the text may end without an LF.
    text.resize(size);
    return text;
}

std::map<std::string, int> CountCalls(const std::string& log_path) {
    std::map<std::string, int> counts;
    std::string log = ReadFile(log_path);
    std::size_t start = 0;
    // Each complete line is a key: "a\na\nb\n" counts a twice and b once. Text after the last LF
    // is not counted.
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        ++counts[log.substr(start, end - start)];
    return counts;
}

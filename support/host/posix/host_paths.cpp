// SPDX-License-Identifier: BSD-2-Clause
#include "host_paths.h"

#include "run_directories.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host::paths {
namespace {

constexpr std::size_t PathSize = PathLimit + 1;

// As many links as the kernel follows for one name.
constexpr int MaxLinks = 40;

int Walk(int start, const char* path, int* links_left, Reached* reached);

// A link leads on only when its owner is the running user or owns what it leads to: anyone may
// point a link of their own at a file, but reading through it must not give them more than they
// had. Both owners come from the handles this walk opened.
int FollowLink(int directory, int link, uid_t link_owner, int* links_left, Reached* reached) {
    if (--*links_left < 0)
        return ELOOP;
    char target[PathSize];
    ssize_t length = ::readlinkat(link, "", target, sizeof target - 1);
    if (length < 0)
        return errno;
    target[length] = '\0';
    Reached inner{.object = -1, .parent = -1, .base = reached->base};
    if (int error = Walk(directory, target, links_left, &inner); error != 0)
        return error;
    struct stat object;
    int error = 0;
    if (::fstat(inner.object, &object) != 0)
        error = errno;
    else if (link_owner != ::geteuid() && link_owner != object.st_uid)
        error = LinkRefused;
    if (error != 0) {
        ::close(inner.object);
        if (inner.parent >= 0)
            ::close(inner.parent);
        return error;
    }
    *reached = inner;
    return 0;
}

// Follows the path from the directory `start` a component at a time, each link by the rule of
// FollowLink. The answer's parent is where its last component was found (-1 for a path without
// one, such as "/").
int Walk(int start, const char* path, int* links_left, Reached* reached) {
    int at = ::openat(start, path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return errno;
    int parent = -1;
    int error = 0;
    char component[NAME_MAX + 1];
    for (const char* next = path; error == 0;) {
        while (*next == '/')
            ++next;
        if (*next == '\0')
            break;
        const char* end = ::strchrnul(next, '/');
        std::size_t length = static_cast<std::size_t>(end - next);
        if (length > NAME_MAX) {
            error = ENAMETOOLONG;
            break;
        }
        std::memcpy(component, next, length);
        component[length] = '\0';
        next = end;
        int found = ::openat(at, component, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        if (found < 0 || ::fstat(found, &status) != 0) {
            error = errno;
            if (found >= 0)
                ::close(found);
            break;
        }
        if (S_ISLNK(status.st_mode)) {
            Reached followed{.object = -1, .parent = -1, .base = reached->base};
            error = FollowLink(at, found, status.st_uid, links_left, &followed);
            ::close(found);
            if (error != 0)
                break;
            if (parent >= 0)
                ::close(parent);
            ::close(at);
            at = followed.object;
            parent = followed.parent;
        } else {
            if (parent >= 0)
                ::close(parent);
            parent = at;
            at = found;
            std::memcpy(reached->base, component, length + 1);
        }
    }
    if (error != 0) {
        ::close(at);
        if (parent >= 0)
            ::close(parent);
        return error;
    }
    reached->object = at;
    reached->parent = parent;
    return 0;
}

// Most names hold no link: one call resolves them, and only a name with a link on its way (or a
// kernel without the call) takes the walk.
int ResolvePath(int start, const char* path, int flags, Reached* reached) {
    open_how how{};
    how.flags = static_cast<unsigned>(O_PATH | O_CLOEXEC | flags);
    how.resolve = static_cast<unsigned>(RESOLVE_NO_SYMLINKS);
    long fd = ::syscall(SYS_openat2, start, path, &how, sizeof how);
    if (fd >= 0) {
        reached->object = static_cast<int>(fd);
        reached->parent = -1;
        return 0;
    }
    if (errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != E2BIG)
        return errno;
    int links_left = MaxLinks;
    return Walk(start, path, &links_left, reached);
}

} // namespace

// A relative path is resolved from the working directory at its first call; the run never
// changes its working directory, so the handle stays right for the run's whole life.
int LocateName(const char* name, NameInDirectory* located) {
    const char* last_slash = std::strrchr(name, '/');
    if (!last_slash) {
        *located = {AT_FDCWD, name};
        return 0;
    }
    located->base = last_slash + 1;
    // The directory part keeps its slash, so "/" names the root.
    std::size_t length = static_cast<std::size_t>(last_slash - name) + 1;
    if (length >= PathSize)
        return NameTooLong;
    if (run_directories::SystemValue kept = -1; run_directories::Find(name, length, &kept)) {
        located->directory = static_cast<int>(kept);
        return 0;
    }
    char path[PathSize];
    std::memcpy(path, name, length);
    path[length] = '\0';
    char last[NAME_MAX + 1];
    Reached directory{.object = -1, .parent = -1, .base = last};
    int error = ResolvePath(AT_FDCWD, path, O_DIRECTORY, &directory);
    if (error == 0) {
        if (directory.parent >= 0)
            ::close(directory.parent);
        struct stat status;
        if (::fstat(directory.object, &status) != 0 || !S_ISDIR(status.st_mode))
            error = ENOTDIR;
        if (error != 0)
            ::close(directory.object);
    }
    if (error != 0)
        return error == ENOENT || error == ENOTDIR ? PathMissing : error;
    run_directories::Keep(name, length, directory.object);
    located->directory = directory.object;
    return 0;
}

int Resolve(NameInDirectory at, Reached* reached) {
    if (std::strlen(at.base) > NAME_MAX)
        return ENAMETOOLONG;
    std::strcpy(reached->base, at.base);
    return ResolvePath(at.directory, at.base, 0, reached);
}

} // namespace host::paths

// SPDX-License-Identifier: BSD-2-Clause
#include "tree_snapshot.h"

#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Records what each entry of a directory tree is and holds, in a map keyed by the path relative to
// the root, and makes trees from such a map. AddEntries fills the one snapshot that SnapshotTree
// owns, calling itself for each subdirectory. ContentsOf then reduces a snapshot to names and
// contents, the form that MakeTree takes, so a literal tree can serve both to set up a test and to
// check its outcome.
void AddEntries(const std::string& root, const std::string& relative, TreeSnapshot& snapshot) {
    const std::string directory = relative.empty() ? root : root + "/" + relative;
    for (const std::string& name : EntryNames(directory)) {
        const std::string key = relative.empty() ? name : relative + "/" + name;
        const std::string path = root + "/" + key;
        struct stat status;
        // An entry that cannot be examined, such as one removed since the listing, is left out of
        // the snapshot.
        if (lstat(path.c_str(), &status) != 0)
            continue;
        TreeEntry entry{'?', "", static_cast<unsigned>(status.st_mode & 07777), status.st_uid,
                        status.st_gid};
        if (S_ISREG(status.st_mode)) {
            entry.kind = 'f';
            entry.content = ReadFile(path);
        } else if (S_ISDIR(status.st_mode)) {
            entry.kind = 'd';
            entry.content = DirectoryEntry;
        } else if (S_ISLNK(status.st_mode)) {
            entry.kind = 'l';
            std::error_code ignored;
            entry.content = "-> " + std::filesystem::read_symlink(path, ignored).string();
        } else if (S_ISFIFO(status.st_mode)) {
            entry.kind = 'p';
            entry.content = "<fifo>";
        } else if (S_ISSOCK(status.st_mode)) {
            entry.kind = 's';
            entry.content = "<socket>";
        } else {
            entry.kind = S_ISCHR(status.st_mode) ? 'c' : 'b';
            entry.content = "<device " + std::to_string(status.st_rdev) + ">";
        }
        snapshot[key] = entry;
        // The kind comes from lstat, so a link to a directory is 'l' and is not entered; a link to
        // a parent cannot make the recursion endless.
        if (entry.kind == 'd')
            AddEntries(root, key, snapshot);
    }
}

} // namespace

void PrintTo(const TreeEntry& entry, std::ostream* out) {
    *out << entry.kind << " " << std::oct << entry.mode << std::dec << " " << entry.owner << ":"
         << entry.group << " ";
    if (entry.content.size() <= 80)
        *out << testing::PrintToString(entry.content);
    else
        *out << entry.content.size() << " bytes";
}

TreeSnapshot SnapshotTree(const std::string& root) {
    TreeSnapshot snapshot;
    AddEntries(root, "", snapshot);
    return snapshot;
}

TreeContents ContentsOf(const TreeSnapshot& snapshot) {
    TreeContents contents;
    for (const auto& [name, entry] : snapshot)
        contents[name] = entry.content;
    return contents;
}

TreeContents ContentsOfTree(const std::string& root) {
    return ContentsOf(SnapshotTree(root));
}

void MakeTree(const std::string& root, const TreeContents& tree) {
    for (const auto& [name, bytes] : tree) {
        const std::filesystem::path path = std::filesystem::path(root) / name;
        // The marker stands for a directory, so a file holding exactly that text cannot be made
        // here.
        if (bytes == DirectoryEntry) {
            std::filesystem::create_directories(path);
            continue;
        }
        // A literal tree may name just "sub/TEXT.TXT"; sub is made on the way.
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path.string(), bytes);
    }
}

// SPDX-License-Identifier: BSD-2-Clause
// What a directory tree holds, for comparing it before and after a run, or with a literal tree.
#pragma once

#include "kit_files.h"

#include <map>
#include <ostream>
#include <string>

struct TreeEntry {
    char kind;           // 'f' file, 'd' directory, 'l' symbolic link, 'p' FIFO, 's' socket,
                         // 'c' or 'b' device
    std::string content; // a file's bytes, "<dir>", "-> target" (never followed), "<fifo>",
                         // "<socket>", "<device N>" (never opened)
    unsigned mode;       // permission bits
    unsigned owner, group;
    bool operator==(const TreeEntry&) const = default;
};
void PrintTo(const TreeEntry& entry, std::ostream* out);

// Every entry under the root, recursively, by its path relative to the root ("sub/TEXT.TXT").
using TreeSnapshot = std::map<std::string, TreeEntry>;
TreeSnapshot SnapshotTree(const std::string& root);

// Only the contents of the entries, for comparing with a tree written out in a test; ContentsOfTree
// and MakeTree (kit_files.h) read and make such a tree.
TreeContents ContentsOf(const TreeSnapshot& snapshot);

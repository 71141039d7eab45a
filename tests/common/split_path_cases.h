// SPDX-License-Identifier: BSD-2-Clause
// SplitPath's cases that hold on every host, and the check of a table of them; each host's suite
// adds the cases its own separators make (a backslash, a drive's colon).
#pragma once

#include "file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct SplitPathCase {
    std::string path, dir, name, ext;
};

// A slash ends the directory part, the first dot after it starts the extension, and nothing is
// ever cut: the parts joined give the path again.
inline std::vector<SplitPathCase> SplitPathCasesOfEveryHost() {
    const std::string long_directory = "/" + std::string(300, 'd') + "/";
    return {
        {"/a/b/README.TXT", "/a/b/", "README", ".TXT"},
        {"README", "", "README", ""},
        {".profile", "", "", ".profile"},
        {"dir.d/file", "dir.d/", "file", ""},
        {"NOTES.OLD.TXT", "", "NOTES", ".OLD.TXT"},
        {"dir/", "dir/", "", ""},
        {"/", "/", "", ""},
        {"", "", "", ""},
        {"LONGNAME1.TEXT", "", "LONGNAME1", ".TEXT"},
        {"./x.y", "./", "x", ".y"},
        {"my notes.txt", "", "my notes", ".txt"},
        {"name.", "", "name", "."},
        {long_directory + "file.txt", long_directory, "file", ".txt"},
    };
}

inline void ExpectSplits(const std::vector<SplitPathCase>& cases) {
    // Large enough to keep off the stack.
    static NameText dir, name, ext;
    for (const SplitPathCase& c : cases) {
        SCOPED_TRACE(c.path);
        SplitPath(c.path, dir, name, ext);
        EXPECT_EQ(dir.View(), c.dir);
        EXPECT_EQ(name.View(), c.name);
        EXPECT_EQ(ext.View(), c.ext);
        EXPECT_EQ(std::string(dir.View()) + std::string(name.View()) + std::string(ext.View()),
                  c.path);
        // The views give the same parts, none of them cut.
        const PathParts parts = PartsOf(c.path);
        EXPECT_EQ(parts.dir, c.dir);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.ext, c.ext);
        EXPECT_FALSE(parts.dir_overlong);
    }
}

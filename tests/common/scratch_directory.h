// SPDX-License-Identifier: BSD-2-Clause
// A private directory for one test's files, and plain helpers for the files in it.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), mode 0700, removed with everything in it when the
// object goes away. When the tests run as root it belongs to the unprivileged user, so that runs
// as that user can work in it while every other user stays out.
//
// When the directory cannot be made, the constructor throws: the test stops there and fails,
// rather than working anywhere else. Nothing outside the directory is ever changed or removed:
// links inside it are removed, never followed.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries, sorted, without "." and "..".
    std::vector<std::string> Entries() const;

  private:
    std::string path_;
};

// Each fails the test when the file cannot be written or read.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Reads the file and removes it. A process holds each file it created until it ends, so that
// another create at the name would find it taken: a test that creates a name again in the same
// process takes the file away first.
std::string TakeFile(const std::string& path);
bool PathExists(const std::string& path); // without following a symbolic link at the name
// The status of the entry, not following a link at the name; a missing entry fails the test.
struct stat StatusOf(const std::string& path);

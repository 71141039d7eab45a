// SPDX-License-Identifier: BSD-2-Clause
// A private directory for one test's files (or for a fuzz target's, for the whole process), with
// the kit's plain file helpers. No test framework: the fuzz targets use it too.
#pragma once

#include "kit_files.h"

#include <string>
#include <sys/stat.h>
#include <vector>

// Where a scratch directory is made, and who works in it.
enum class ScratchUse {
    // Under $TOOLS_SCRATCH_ROOT, else $TMPDIR (or /tmp). When the tests run as root it belongs
    // to the unprivileged user, so that runs as that user can work in it while every other user
    // stays out.
    Tests,
    // As for Tests, but never under $TOOLS_SCRATCH_ROOT: a launch's own files (a program's
    // output) must take none of the room of the volume under test, which a test may fill.
    Launches,
    // Under $TMPDIR, or else a file system in memory (/dev/shm) when there is one, or /tmp: a fuzz
    // target creates and truncates its files for every input, which on a disk costs more than the
    // run itself. Only this process works in it.
    Fuzzing,
};

// The directory that $TOOLS_SCRATCH_ROOT names, or nullptr. The file-system stage
// (tests/volume-stage) points it at each volume it mounts, so that the tests' files live there;
// the tests then run no second user (see unprivileged_user.h).
const char* TestScratchRoot();

// A fresh directory, mode 0700, removed with everything in it when the object goes away.
//
// When the directory cannot be made, the constructor throws: the test stops there and fails,
// rather than working anywhere else. Nothing outside the directory is ever changed or removed:
// links inside it are removed, never followed.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(ScratchUse use = ScratchUse::Tests);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries, sorted, without "." and "..".
    std::vector<std::string> Entries() const;
    // Removes the directory with everything in it now, for a process about to end without
    // running destructors; the destructor then has nothing left to do.
    void Remove();

  private:
    std::string path_;
};

// Names of the entries of a directory, sorted, without "." and ".." (none when it cannot be read).
std::vector<std::string> EntryNames(const std::string& directory);

// The status of the entry, not following a link at the name; a missing entry is a failure of the
// kit (KitFailure).
struct stat StatusOf(const std::string& path);

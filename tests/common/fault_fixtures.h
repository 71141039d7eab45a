// SPDX-License-Identifier: BSD-2-Clause
// What the suites that make faults share: the test builds of the programs, small file systems
// mounted for one test, texts to convert, and the call counts the fault seam logs.
#pragma once

#include "program_launch.h"

#include <cstddef>
#include <map>
#include <string>

inline const std::string VornakFaultyPath = VORNAK_FAULTY_PATH;
inline const std::string QuibenFaultyPath = QUIBEN_FAULTY_PATH;

// A tmpfs mounted on a fresh directory for the life of the object; needs root and the right to
// mount. When it could not be mounted, mounted() is false and why() says what failed.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& mount_point, const std::string& options);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    bool RemountReadOnly();

  private:
    std::string mount_point_;
    bool mounted_ = false;
    std::string why_;
};

// Skips a test whose file system could not be mounted, saying why.
#define REQUIRE_MOUNTED(disk)                                                                      \
    if (!(disk).mounted())                                                                         \
    GTEST_SKIP() << (disk).why()

// A text of about `size` bytes in lines of varied length ended by a bare LF, so that converting
// it changes it; it holds no CR and no 0x1A.
std::string LineFeedText(std::size_t size, unsigned seed = 1);

// Counts of each kind of host call one run of a faulty program made, from its HOST_FAULT_LOG.
std::map<std::string, int> CountCalls(const std::string& log_path);

// SPDX-License-Identifier: BSD-2-Clause
// The user that the denial tests run the programs as: one for whom the test's own files are
// closed. Root may write any file, so as root that is the user nobody; any other user has no such
// power and is that user already.
#pragma once

#include <sys/types.h>

struct UnprivilegedUser {
    bool switches; // true: a process must switch to uid/gid first (the tests run as root)
    uid_t uid;
    gid_t gid;
};

// nullptr when there is such a user here; otherwise why not, for GTEST_SKIP. Never on the
// volumes of the file-system stage (TestScratchRoot), which need not keep another user's files.
const char* WhyNoUnprivilegedUser();
// Only valid when WhyNoUnprivilegedUser() is nullptr.
const UnprivilegedUser& TheUnprivilegedUser();

// In a child process: becomes the unprivileged user (nothing to do for a user other than root).
// False when the switch failed.
bool BecomeUnprivilegedUser();

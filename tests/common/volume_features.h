// SPDX-License-Identifier: BSD-2-Clause
// What the volume under the tests' scratch directories keeps: the file-system stage
// (tests/volume-stage) runs the tests on volumes without owners, permission bits, access lists,
// links or FIFOs (exFAT, NTFS). A test that needs one of these skips there, saying which.
#pragma once

#include "tree_snapshot.h"

#include <string>
#include <vector>

enum class VolumeFeature {
    Owners,        // a file can be given to another user (needs root to find out)
    Modes,         // a file keeps the permission bits it is given
    AccessLists,   // a file keeps an access list (system.posix_acl_access)
    SymbolicLinks, // symlink
    HardLinks,     // link
    Fifos,         // mkfifo
    DeviceNodes,   // mknod of a character device (needs root)
    // A rename that replaces a file does so in one step, as the kernel's own file systems do; on
    // FUSE that is the daemon's to do, and exfat-fuse and ntfs-3g remove the old file first.
    ReplaceInOneStep,
    // A listing shows each name as it was created; lowntfs-3g's ignore_case lists every name in
    // small letters.
    NamesListedAsCreated,
};

// nullptr when the volume of the tests' scratch directories has the feature; otherwise why not,
// for GTEST_SKIP. Finds out once per process, by trying it in a scratch directory of its own.
const char* WhyVolumeLacks(VolumeFeature feature);

// True when the volume finds a name in the directory whatever the letter case of its ASCII
// letters (exFAT, NTFS with ignore_case, a case-folding ext4 directory).
bool VolumeFoldsCase(const std::string& directory);

// Names as the volume lists them: as they are, or in small letters on a volume that lists every
// name so (lowntfs-3g's ignore_case), whose listings show nothing of the spelling it keeps. For
// comparing a listing with the names a test made.
std::vector<std::string> AsListed(std::vector<std::string> names);
TreeContents AsListed(const TreeContents& files);

// Skips a test whose scratch directories lie on a volume without the feature, saying why.
#define REQUIRE_VOLUME(feature)                                                                    \
    if (const char* lacking = WhyVolumeLacks(VolumeFeature::feature))                              \
    GTEST_SKIP() << lacking

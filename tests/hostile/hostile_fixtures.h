// SPDX-License-Identifier: BSD-2-Clause
// What the tests of runs in another user's directory share: the attacker and the victim, the
// messages of a refused name, a wait for a run's working file, and the large texts that keep a
// run going long enough to act during it.
#pragma once

#include "fault_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// A third user, neither the attacker nor the one who runs the programs; it needs no passwd entry.
constexpr uid_t VictimId = 4242;
constexpr gid_t VictimGroup = 4242;

// The attacker is the unprivileged user: as root, nobody. Only valid after
// REQUIRE_UNPRIVILEGED_USER().
inline uid_t AttackerId() {
    return TheUnprivilegedUser().uid;
}
inline gid_t AttackerGroup() {
    return TheUnprivilegedUser().gid;
}

// Gives the entry itself to the user; a symbolic link is given away as the link.
testing::AssertionResult GiveTo(const std::string& path, uid_t owner, gid_t group);
// A file with those bytes, that mode and that owner.
testing::AssertionResult MakeFile(const std::string& path, const std::string& bytes, mode_t mode,
                                  uid_t owner, gid_t group);
// A symbolic link of that owner.
testing::AssertionResult MakeLink(const std::string& target, const std::string& path, uid_t owner,
                                  gid_t group);

// What each program prints on standard error for a name it does not accept.
inline std::string VornakNotFound(const std::string& name) {
    return "\r\nFile not found: " + name + "\r\n";
}
inline std::string QuibenNotFound(const std::string& name) {
    return "File not found " + name + "\r\n";
}

// An upload holding that description.
inline std::string WithDescription(const std::string& description) {
    return "Upload notes\n@BEGIN_FILE_ID.DIZ" + description + "@END\nmore text\n";
}

// The entries of the directory whose name ends in ".$$$", the working names.
std::vector<std::string> WorkingNamesIn(const std::string& directory);

// Waits until something lies at the path or the run has ended; true when it was seen while the
// run went on. Gives up after a minute, so that a run that hangs fails the test instead.
bool SeenWhileRunning(RunningProgram& running, const std::string& path);

// 64 MiB of text ended by LF, made once: a run on it lasts long enough to act during it.
const std::string& LargeText();

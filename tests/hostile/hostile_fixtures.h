// SPDX-License-Identifier: BSD-2-Clause
// What the tests of runs in another user's directory share: the attacker, the victim and a third
// user, the messages of a refused name, a wait for a run's working file, the large texts that
// keep a run going long enough to act during it, and a reader's lock held by another process.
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

// Another user again, neither the victim nor the attacker: named in access lists, and a reader
// who takes locks on files it may read. No passwd entry either.
constexpr uid_t ThirdId = 4343;
constexpr gid_t ThirdGroup = 4343;

// In a child process of root's: becomes the user, with those supplementary groups and no other.
// False when a switch failed.
bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {});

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

// 64 MiB of text ended by LF, made once: a run on it lasts long enough to act during it. On the
// file-system stage's volumes (TestScratchRoot), which are small and shared by the cases that
// run at once, 16 MiB, which lasts as long on most of them.
const std::string& LargeText();

// What any reader of a file may take on it through a handle opened for reading: a shared flock,
// a classic or an open file description's read lock, and, for the file's owner, a read lease.
enum class ReaderLock { SharedFlock, ClassicRead, OpenFileRead, ReadLease };

// The attacker's process that exchanges two entries of the directory, each time in one step, again
// and again. However the test ends, the swapping ends with it: stopped and reaped at the latest
// when the object goes, after which no exchange is left to land.
class Exchanger {
  public:
    Exchanger(const std::string& directory, const char* first, const char* second);
    ~Exchanger() { Stop(); }
    Exchanger(const Exchanger&) = delete;
    Exchanger& operator=(const Exchanger&) = delete;

    bool started() const { return pid_ > 0; }
    void Stop();

  private:
    pid_t pid_ = -1;
};

// A child process that opens the file for reading and takes the lock, holding it until the
// object goes. As root the child first enters the directory, then becomes the user, so that the
// user needs no way through the directories above; any other user reads as itself. The lease's
// holder ignores the notice to give it up, as a reader who means to stall others would, so that
// the lease lasts until the system breaks it.
class HeldLock {
  public:
    HeldLock(const std::string& directory, const std::string& name, ReaderLock lock, uid_t uid,
             gid_t gid);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // Empty while the lock is held; else what failed.
    const std::string& failure() const { return failure_; }

  private:
    pid_t pid_ = -1;
    std::string failure_;
};

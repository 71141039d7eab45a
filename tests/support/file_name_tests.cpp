// SPDX-License-Identifier: BSD-2-Clause
// The file-name operations on this host's paths: split, probe and rename.

#include "file_names.h"
#include "library_test.h"
#include "program_launch.h"
#include "scratch_directory.h"
#include "split_path_cases.h"
#include "unprivileged_user.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks splitting, probing and renaming, the last two against real objects in scratch
// directories. Splitting works on strings alone and uses no fixture. A probe answers through its
// result and must leave PendingError at 0, whereas a rename reports through the pending error,
// which is taken after each call. Both are also checked for what they leave behind: file contents,
// directory entries and the name bound to the stream.
class FileNames : public LibraryTest {};

TEST(SplitPath, SplitsAtTheLastSlashAndTheFirstDotAfterIt) {
    std::vector<SplitPathCase> cases = SplitPathCasesOfEveryHost();
    cases.push_back({"a\\b.c", "", "a\\b", ".c"}); // a backslash is an ordinary character here
    ExpectSplits(cases);
}

TEST_F(FileNames, FileExistsOnlyForAWritableRegularFile) {
    // Named outside the table because the check after the loop reads this file again.
    const std::string regular = scratch / "regular.txt";
    const struct {
        const char* label;
        // Runs inside the loop, just before its probe, not while the table is being built.
        std::function<std::string()> make; // prepares the object and gives the name to probe
        bool expected;
    } cases[] = {
        {.label = "regular writable file",
         .make =
             [&] {
                 WriteFile(regular, "keep\r\n");
                 return regular;
             },
         .expected = true},
        {.label = "wildcard characters are ordinary",
         .make =
             [&] {
                 WriteFile(scratch / "a*b?.txt", "x");
                 return scratch / "a*b?.txt";
             },
         .expected = true},
        {.label = "missing file", .make = [&] { return scratch / "missing"; }, .expected = false},
        {.label = "missing directory",
         .make = [&] { return scratch / "missing/file"; },
         .expected = false},
        {.label = "directory",
         .make =
             [&] {
                 mkdir((scratch / "dir").c_str(), 0777);
                 return scratch / "dir";
             },
         .expected = false},
        {.label = "FIFO",
         .make =
             [&] {
                 // Nothing holds the other end, so a probe that opened the FIFO for writing in
                 // blocking mode would wait instead of answering.
                 mkfifo((scratch / "fifo").c_str(), 0666);
                 return scratch / "fifo";
             },
         .expected = false},
        {.label = "socket",
         .make =
             [&] {
                 std::string name = scratch / "socket";
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 // The address starts zeroed and its last byte is left out of the copy, so the
                 // path stays terminated.
                 name.copy(address.sun_path, sizeof address.sun_path - 1);
                 int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                 EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                 // Closing the descriptor leaves the socket's name in the directory, so there is
                 // still an object to probe.
                 close(fd);
                 return name;
             },
         .expected = false},
        {.label = "character device",
         .make = [] { return std::string("/dev/null"); },
         .expected = false},
        {.label = "empty name", .make = [] { return std::string(); }, .expected = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = c.make();
        EXPECT_EQ(FileExists(name), c.expected);
        // A name that does not qualify is an answer, not a failure, so no error may be left for a
        // later check to pick up.
        EXPECT_EQ(PendingError, 0);
    }
    // A probe that opened the file with truncation would still have returned true; the lost text
    // would show here.
    EXPECT_EQ(ReadFile(regular), "keep\r\n");
}

// Probed by the unprivileged user, for whom the owner's write bit of a file of the test's own is
// the one that counts (when the tests run as that user) or the others' (when they run as root).
TEST_F(FileNames, FileExistsFalseWithoutWritePermission) {
    REQUIRE_UNPRIVILEGED_USER();
    const bool owner = !TheUnprivilegedUser().switches;
    const struct {
        mode_t mode;
        // Mode 0662 gives others write without read and expects false, so write permission alone
        // is not enough. Mode 0644 is true for the owner and false after a switch of user.
        bool exists_for_owner, exists_for_others;
    } cases[] = {
        {.mode = 0444, .exists_for_owner = false, .exists_for_others = false},
        {.mode = 0644, .exists_for_owner = true, .exists_for_others = false},
        {.mode = 0662, .exists_for_owner = true, .exists_for_others = false}, // write, no read
        {.mode = 0666, .exists_for_owner = true, .exists_for_others = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        // A fresh file each time: the last case's mode may not let the test write it again.
        std::string name = scratch / "file";
        // Removing a file needs rights on the directory, not on the file, so this works after mode
        // 0444 too. In the first round there is nothing to remove.
        unlink(name.c_str());
        WriteFile(name, "text");
        // Set explicitly because the umask trims the mode a file is created with; 0666 could
        // otherwise lose the write bit for others.
        ASSERT_EQ(chmod(name.c_str(), c.mode), 0);
        // The change of user is confined to a child, so the parent keeps its rights for the next
        // case and for reading the file back.
        pid_t child = fork();
        if (child == 0) {
            if (!BecomeUnprivilegedUser())
                _exit(100);
            bool exists = FileExists(name);
            // Bit 0 carries the answer and bit 1 a pending error, so 2 or 3 matches neither
            // expected status, and nor does the 100 above. _exit skips the exit handlers and
            // buffered output inherited from the parent.
            _exit((exists ? 1 : 0) | (PendingError != 0 ? 2 : 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), (owner ? c.exists_for_owner : c.exists_for_others) ? 1 : 0);
        EXPECT_EQ(ReadFile(name), "text");
    }
}

TEST_F(FileNames, RenameToNeverReplaces) {
    using Prepare = std::function<void(const ScratchDirectory&)>;
    const struct {
        const char* label;
        std::string target;
        Prepare prepare;
        ErrorNumber expected;
    } cases[] = {
        {"existing file", "taken",
         [](const ScratchDirectory& d) { WriteFile(d / "taken", "other"); }, ErrorAccessDenied},
        {"existing directory", "dir",
         [](const ScratchDirectory& d) { mkdir((d / "dir").c_str(), 0777); }, ErrorAccessDenied},
        {"missing target directory", "missing/new", [](const ScratchDirectory&) {},
         ErrorPathNotFound},
        {"missing source", "new", [](const ScratchDirectory& d) { unlink((d / "old").c_str()); },
         ErrorFileNotFound},
        {"free name", "new", [](const ScratchDirectory&) {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDirectory here;
        WriteFile(here / "old", "content");
        c.prepare(here);
        // Recorded after prepare, so for the missing source the expected listing is already
        // without "old".
        const auto before = here.Entries();
        const std::string old_name = here / "old", target = here / c.target;
        TextWriter stream{};
        BindName(stream, old_name);
        RenameTo(stream, target);
        EXPECT_EQ(TakePendingError(), c.expected);
        if (c.expected == 0) {
            // The stream follows the file to its new name on success and keeps the old name on
            // failure.
            EXPECT_EQ(stream.BoundName.View(), target);
            EXPECT_EQ(ReadFile(target), "content");
            // The target as sole entry shows that the old name is gone, so the file was moved and
            // not copied.
            EXPECT_EQ(here.Entries(), std::vector<std::string>{c.target});
            continue;
        }
        EXPECT_EQ(stream.BoundName.View(), old_name);
        EXPECT_EQ(here.Entries(), before);
        // The missing source case has no old file to read.
        if (PathExists(old_name)) {
            EXPECT_EQ(ReadFile(old_name), "content");
        }
        // POSIX rename replaces an existing file without complaint, so the target's own text has
        // to be seen to survive.
        if (c.target == "taken") {
            EXPECT_EQ(ReadFile(target), "other");
        }
    }
}

// The run's input is the file the program takes as its input, never the first file that a probe
// accepted: in a sticky directory of root's, a root run may replace another user's file only once
// it took a file of that user's as its input. In a child, so that the input it takes is no later
// test's.
TEST_F(FileNames, OnlyTheFileTakenAsInputLetsARootRunReplaceItsOwnersFiles) {
    REQUIRE_ROOT("files of another user in a sticky directory");
    REQUIRE_UNPRIVILEGED_USER();
    const UnprivilegedUser& user = TheUnprivilegedUser();
    const std::string shared = scratch / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string upload = shared + "/upload.txt", old = shared + "/old.txt";
    for (const std::string& name : {upload, old}) {
        WriteFile(name, "the user's\n");
        ASSERT_EQ(chown(name.c_str(), user.uid, user.gid), 0);
    }
    pid_t child = fork();
    if (child == 0) {
        const bool accepted = FileExists(upload);
        CheckReplaceable(old);
        const bool refused_before = TakePendingError() == ErrorAccessDenied;
        TakeInput(upload);
        CheckReplaceable(old);
        const bool passed_after = TakePendingError() == 0;
        _exit((accepted ? 1 : 0) | (refused_before ? 2 : 0) | (passed_after ? 4 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1 | 2 | 4);
    EXPECT_EQ(ReadFile(old), "the user's\n");
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// Who may read what a root run writes in another user's directory: the working file is never
// open to anyone the upload is closed to, not for a moment, whatever the directory's default
// access list or group gives new files; FILE_ID.DIZ is never more open than its upload; and an
// append file goes only into an upload whose owner could have read it.

#include "converter_model.h"
#include "hostile_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

// A group of its own, with no entry in the group file, and a member of it who is no one else.
constexpr gid_t SharedGroup = 4444;
constexpr uid_t GroupMemberId = 4545;
constexpr gid_t GroupMemberGroup = 4545;

// setfacl, where this machine has it (the acl package).
std::string SetfaclPath() {
    const char* path = std::getenv("PATH");
    std::string directories = path && *path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= directories.size();) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string candidate = directories.substr(start, end - start) + "/setfacl";
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

testing::AssertionResult Setfacl(const std::vector<std::string>& arguments) {
    const ProgramResult run = RunProgram(SetfaclPath(), arguments);
    if (run.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "setfacl failed with " << run.status << ": " << run.console << run.output;
}

// Why access lists cannot be set in the scratch directory, or nullptr when they can.
const char* WhyNoAccessLists(const ScratchDirectory& scratch) {
    if (SetfaclPath().empty())
        return "setfacl is not installed (the acl package)";
    WriteFile(scratch / "probe", "");
    const ProgramResult run = RunProgram(SetfaclPath(), {"-m", "u:4343:r", scratch / "probe"});
    unlink((scratch / "probe").c_str());
    if (run.status != 0 && run.console.find("not supported") != std::string::npos)
        return "the file system of the scratch directory keeps no access lists";
    return nullptr;
}

#define REQUIRE_ACCESS_LISTS(scratch)                                                              \
    if (const char* why_no_lists = WhyNoAccessLists(scratch))                                      \
    GTEST_SKIP() << why_no_lists

bool HasAccessList(const std::string& path) {
    return lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// Someone who tries to open a file: a user and the groups they are a member of.
struct Reader {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups = {};
};

// Whether the reader can open the entry with the flags, tried in a child that enters the entry's
// directory as root and then becomes the reader.
bool CanOpen(const Reader& reader, const std::string& directory, const std::string& name,
             int flags) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0 || !BecomeUser(reader.uid, reader.gid, reader.groups))
            _exit(2);
        _exit(open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 2) {
        ADD_FAILURE() << "cannot try an open of " << name << " as " << reader.uid;
        return false;
    }
    return WEXITSTATUS(status) == 0;
}

// A child that tries, as the reader, to open the name for reading and for reading and writing,
// one after the other as fast as it can, until stopped; each handle it gets is one byte in a pipe.
class OpenAttempts {
  public:
    OpenAttempts(const Reader& reader, const std::string& directory, const std::string& name) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            if (chdir(directory.c_str()) != 0 || !BecomeUser(reader.uid, reader.gid, reader.groups))
                _exit(1);
            for (;;)
                for (int flags : {O_RDONLY, O_RDWR}) {
                    const int fd = open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        (void)!write(ends[1], flags == O_RDONLY ? "r" : "w", 1);
                        close(fd);
                    }
                }
        }
        close(ends[1]);
        found_ = ends[0];
    }
    ~OpenAttempts() { Stop(); }

    // Stops the child; what it opened, one letter a handle ('r' for reading, 'w' for both).
    std::string Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::string opened;
        char letters[4096];
        for (ssize_t n; found_ >= 0 && (n = read(found_, letters, sizeof letters)) > 0;)
            opened.append(letters, static_cast<std::size_t>(n));
        if (found_ >= 0)
            close(found_);
        found_ = -1;
        return opened;
    }

  private:
    pid_t pid_ = -1;
    int found_ = -1;
};

// --- The working file's window ----------------------------------------------------------------

// A directory that gives new files more than their creator asked for: its default access list
// names the third user, or it is set-group-id with a group the third user is a member of.
enum class Giving { DefaultAccessList, GroupOfTheDirectory };

struct Window {
    const char* label;
    Giving giving;
};

void PrintTo(const Window& window, std::ostream* out) {
    *out << window.label;
}

class WorkingFileWindow : public testing::TestWithParam<Window> {};

// The victim's 0660 upload is closed to the third user. Root converts it again and again while
// the third user tries to open the working file the whole time: no handle is ever had, and the
// result is the upload's own again, with no list of its own.
TEST_P(WorkingFileWindow, NeverOpensTheWorkingFileToAnotherUser) {
    const Window& window = GetParam();
    REQUIRE_ROOT("an upload of another user's, and a third user");
    ScratchDirectory scratch;
    if (window.giving == Giving::DefaultAccessList)
        REQUIRE_ACCESS_LISTS(scratch);
    const std::string upload = scratch / "upload";
    ASSERT_EQ(mkdir(upload.c_str(), 0755), 0);
    const bool by_group = window.giving == Giving::GroupOfTheDirectory;
    ASSERT_TRUE(GiveTo(upload, VictimId, by_group ? SharedGroup : VictimGroup));
    ASSERT_EQ(chmod(upload.c_str(), by_group ? 02755 : 0755), 0);
    const std::string text = LineFeedText(256 << 10, 13);
    ASSERT_TRUE(MakeFile(upload + "/upload.txt", text, 0660, VictimId, VictimGroup));
    const Reader third =
        by_group ? Reader{ThirdId, ThirdGroup, {SharedGroup}} : Reader{ThirdId, ThirdGroup};
    if (!by_group) {
        ASSERT_TRUE(Setfacl({"-d", "-m", "u:4343:rwx", upload}));
    }
    ASSERT_FALSE(CanOpen(third, upload, "upload.txt", O_RDONLY));

    constexpr int Runs = 300;
    OpenAttempts attempts(third, upload, "upload.$$$");
    for (int i = 0; i < Runs; ++i) {
        ProgramResult run = RunProgram(VornakPath, {"upload.txt"}, In(upload));
        ASSERT_EQ(run.status, 0) << "run " << i << ": " << run.output << run.console;
    }
    const std::string opened = attempts.Stop();

    const auto handles = [&opened](char kind) {
        return std::count(opened.begin(), opened.end(), kind);
    };
    EXPECT_EQ(opened.size(), 0u) << "in " << Runs << " runs the third user opened the working file "
                                 << handles('r') << " times for reading and " << handles('w')
                                 << " times for reading and writing";
    EXPECT_EQ(ReadFile(upload + "/upload.txt"), ConvertedText(text));
    const struct stat result = StatusOf(upload + "/upload.txt");
    EXPECT_EQ(result.st_uid, VictimId);
    EXPECT_EQ(result.st_gid, VictimGroup);
    EXPECT_EQ(result.st_mode & 07777, 0660u);
    EXPECT_FALSE(HasAccessList(upload + "/upload.txt"));
    EXPECT_FALSE(CanOpen(third, upload, "upload.txt", O_RDONLY));
    EXPECT_FALSE(CanOpen(third, upload, "upload.txt", O_RDWR));
    EXPECT_EQ(WorkingNamesIn(upload), Entries{});
}

INSTANTIATE_TEST_SUITE_P(
    Directories, WorkingFileWindow,
    testing::Values(Window{.label = "DefaultAccessList", .giving = Giving::DefaultAccessList},
                    Window{.label = "GroupOfTheDirectory", .giving = Giving::GroupOfTheDirectory}),
    [](const auto& info) { return std::string(info.param.label); });

// --- FILE_ID.DIZ's mode -----------------------------------------------------------------------

// Where root's quiben runs on the victim's upload. Both directories are set-group-id, so that
// FILE_ID.DIZ takes the directory's group: in the one with the default access list a group the
// upload does not have, in the other the upload's own.
enum class Place { DefaultAccessList, UploadsGroup };

struct DescriptionMode {
    const char* label;
    Place place;
    mode_t upload_mode;
    bool upload_list; // the upload names the third user in a list of its own, for reading
    mode_t umask;
    mode_t expected; // FILE_ID.DIZ's
};

void PrintTo(const DescriptionMode& mode, std::ostream* out) {
    *out << mode.label;
}

class DescriptionModes : public testing::TestWithParam<DescriptionMode> {};

// FILE_ID.DIZ is root's, has no list, and its mode gives no more than the umask allows and the
// upload gives: its own bits to the owner, the upload's group bits only to the upload's group,
// the upload's bits for others to others. The third user (named in the directory's default list)
// and a member of the directory's group can read it exactly where that gives them reading.
TEST_P(DescriptionModes, AreNeverMoreOpenThanTheUploads) {
    const DescriptionMode& mode = GetParam();
    REQUIRE_ROOT("an upload of another user's");
    ScratchDirectory scratch;
    const bool listed = mode.place == Place::DefaultAccessList;
    if (listed || mode.upload_list)
        REQUIRE_ACCESS_LISTS(scratch);
    const std::string dir = scratch / "dir";
    const gid_t directory_group = listed ? SharedGroup : VictimGroup;
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_TRUE(GiveTo(dir, VictimId, directory_group));
    ASSERT_EQ(chmod(dir.c_str(), 02755), 0);
    const std::string description = "a tool of the victim's\n";
    ASSERT_TRUE(MakeFile(dir + "/upload.txt", WithDescription(description), mode.upload_mode,
                         VictimId, VictimGroup));
    if (mode.upload_list) {
        ASSERT_TRUE(Setfacl({"-m", "u:4343:r", dir + "/upload.txt"}));
        ASSERT_EQ(StatusOf(dir + "/upload.txt").st_mode & 07777, mode.upload_mode);
    }
    if (listed) {
        ASSERT_TRUE(Setfacl({"-d", "-m", "u:4343:rwx", dir}));
    }
    LaunchOptions options = In(dir);
    options.in_child = [umask_bits = mode.umask] { umask(umask_bits); };

    ProgramResult run = RunProgram(QuibenPath, {"upload.txt"}, options);

    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(ReadFile(dir + "/FILE_ID.DIZ"), ConvertedText(description));
    const struct stat result = StatusOf(dir + "/FILE_ID.DIZ");
    EXPECT_EQ(result.st_uid, 0u);
    EXPECT_EQ(result.st_gid, directory_group);
    EXPECT_EQ(result.st_mode & 07777, mode.expected)
        << std::oct << "0" << (result.st_mode & 07777) << " where 0" << mode.expected;
    EXPECT_FALSE(HasAccessList(dir + "/FILE_ID.DIZ"));
    const Reader third{ThirdId, ThirdGroup};
    const Reader member{GroupMemberId, GroupMemberGroup, {directory_group}};
    EXPECT_EQ(CanOpen(third, dir, "FILE_ID.DIZ", O_RDONLY), (mode.expected & 0004) != 0)
        << "the third user";
    EXPECT_EQ(CanOpen(member, dir, "FILE_ID.DIZ", O_RDONLY), (mode.expected & 0040) != 0)
        << "a member of the directory's group";
    EXPECT_EQ(WorkingNamesIn(dir), Entries{});
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, DescriptionModes,
    testing::Values(
        // Another group than the upload's: the owner's bits, and the others' of the upload.
        DescriptionMode{"Private", Place::DefaultAccessList, 0600, false, 022, 0600},
        DescriptionMode{"PrivateUnderAnOpenUmask", Place::DefaultAccessList, 0600, false, 0, 0600},
        DescriptionMode{"GroupReadable", Place::DefaultAccessList, 0640, false, 022, 0600},
        DescriptionMode{"GroupReadableUnderAnOpenUmask", Place::DefaultAccessList, 0640, false, 0,
                        0600},
        DescriptionMode{"WorldReadable", Place::DefaultAccessList, 0644, false, 022, 0604},
        DescriptionMode{"WorldReadableUnderAnOpenUmask", Place::DefaultAccessList, 0644, false, 0,
                        0604},
        DescriptionMode{"WorldWritable", Place::DefaultAccessList, 0666, false, 022, 0604},
        DescriptionMode{"WorldWritableUnderAnOpenUmask", Place::DefaultAccessList, 0666, false, 0,
                        0606},
        // The list's mask stands in the group bits.
        DescriptionMode{"WithAList", Place::DefaultAccessList, 0640, true, 022, 0600},
        DescriptionMode{"WithAListUnderAnOpenUmask", Place::DefaultAccessList, 0640, true, 0, 0600},
        // The upload's group: its group bits too, as far as the umask lets them.
        DescriptionMode{"GroupReadableInItsGroup", Place::UploadsGroup, 0640, false, 022, 0640},
        DescriptionMode{"GroupWritableInItsGroup", Place::UploadsGroup, 0660, false, 022, 0640},
        DescriptionMode{"GroupWritableInItsGroupUnderAnOpenUmask", Place::UploadsGroup, 0660, false,
                        0, 0660},
        DescriptionMode{"PrivateInItsGroupUnderAnOpenUmask", Place::UploadsGroup, 0600, false, 0,
                        0600}),
    [](const auto& info) { return std::string(info.param.label); });

// A user's own world-readable upload under the usual umask: FILE_ID.DIZ has the user's group, as
// the upload has, and so the upload's mode.
TEST(DescriptionMode, UsersOwnUploadGivesItsMode) {
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    ASSERT_TRUE(MakeFile(scratch / "upload.txt", WithDescription("my tool\n"), 0644, AttackerId(),
                         AttackerGroup()));
    LaunchOptions options = In(scratch, RunAs::Unprivileged);
    options.in_child = [] { umask(022); };

    ProgramResult run = RunProgram(QuibenPath, {"upload.txt"}, options);

    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), ConvertedText("my tool\n"));
    const struct stat result = StatusOf(scratch / "FILE_ID.DIZ");
    EXPECT_EQ(result.st_uid, AttackerId());
    EXPECT_EQ(result.st_gid, AttackerGroup());
    EXPECT_EQ(result.st_mode & 07777, 0644u);
    EXPECT_FALSE(HasAccessList(scratch / "FILE_ID.DIZ"));
}

// --- Append files -----------------------------------------------------------------------------

const std::string UploadText = "the attacker's upload\nsecond line\n";
const std::string NoticeText = "root's notice\r\nsecond line of it\r\n";

// scratch/upload: the attacker's directory (0755) with the attacker's upload.txt (0644);
// scratch/secret: root's (0700); scratch/rootonly: root's (0755), which only root may write.
struct AppendDirectory {
    ScratchDirectory scratch;
    std::string upload = scratch / "upload";
    std::string secret = scratch / "secret";
    std::string rootonly = scratch / "rootonly";

    testing::AssertionResult Make() {
        if (mkdir(upload.c_str(), 0755) != 0 || mkdir(secret.c_str(), 0700) != 0 ||
            mkdir(rootonly.c_str(), 0755) != 0)
            return testing::AssertionFailure() << "cannot make the directories";
        if (auto given = GiveTo(upload, AttackerId(), AttackerGroup()); !given)
            return given;
        return MakeFile(upload + "/upload.txt", UploadText, 0644, AttackerId(), AttackerGroup());
    }
    // A file of root's in the secret directory, and root's hard link to it as notice.add in the
    // upload directory, as the attacker would make one where the system lets them.
    testing::AssertionResult HardLinkToSecret(mode_t mode) {
        const std::string original = secret + "/notice";
        if (auto made = MakeFile(original, NoticeText, mode, 0, 0); !made)
            return made;
        if (link(original.c_str(), (upload + "/notice.add").c_str()) != 0)
            return testing::AssertionFailure() << "cannot link: " << std::strerror(errno);
        return testing::AssertionSuccess();
    }
};

struct AppendCase {
    const char* label;
    std::function<testing::AssertionResult(AppendDirectory&)> plant;
    bool spliced;
    bool list = false;    // the notice gets an access list of its own, naming the third user
    bool by_path = false; // named by its path in the root-only directory, else notice.add
};

void PrintTo(const AppendCase& append, std::ostream* out) {
    *out << append.label;
}

class AppendFileOfAnotherOwner : public testing::TestWithParam<AppendCase> {};

// Root's `vornak upload.txt NOTICE /E` in the attacker's directory splices the notice only where
// the upload's owner could read it: a file the attacker could not read is not found, and nothing
// changes.
TEST_P(AppendFileOfAnotherOwner, GoesOnlyWhereTheUploadsOwnerCouldReadIt) {
    const AppendCase& append = GetParam();
    REQUIRE_ROOT("an upload of another user's and files only root may read");
    REQUIRE_UNPRIVILEGED_USER();
    AppendDirectory dir;
    if (append.list)
        REQUIRE_ACCESS_LISTS(dir.scratch);
    ASSERT_TRUE(dir.Make());
    ASSERT_TRUE(append.plant(dir));
    const std::string notice = append.by_path ? dir.rootonly + "/notice.add" : "notice.add";
    if (append.list) {
        ASSERT_TRUE(Setfacl({"-m", "u:4343:r", dir.upload + "/notice.add"}));
    }
    const struct stat before = StatusOf(dir.upload + "/upload.txt");

    ProgramResult run = RunProgram(VornakPath, {"upload.txt", notice, "/E"}, In(dir.upload));

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(WorkingNamesIn(dir.upload), Entries{});
    if (append.spliced) {
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ReadFile(dir.upload + "/upload.txt"),
                  SplicedText(SpliceSides::End, UploadText, NoticeText));
        return;
    }
    EXPECT_EQ(run.console, VornakNotFound(notice));
    EXPECT_EQ(ReadFile(dir.upload + "/upload.txt"), UploadText);
    EXPECT_EQ(StatusOf(dir.upload + "/upload.txt").st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Notices, AppendFileOfAnotherOwner,
    testing::Values(
        AppendCase{.label = "HardLinkToARootOnlyFile",
                   .plant = [](AppendDirectory& dir) { return dir.HardLinkToSecret(0600); },
                   .spliced = false},
        AppendCase{.label = "HardLinkToAWorldReadableFile",
                   .plant = [](AppendDirectory& dir) { return dir.HardLinkToSecret(0644); },
                   .spliced = true},
        AppendCase{.label = "GroupReadableInTheUploadsGroup",
                   .plant =
                       [](AppendDirectory& dir) {
                           return MakeFile(dir.upload + "/notice.add", NoticeText, 0640, 0,
                                           AttackerGroup());
                       },
                   .spliced = true},
        AppendCase{.label = "GroupReadableInAnotherGroup",
                   .plant =
                       [](AppendDirectory& dir) {
                           return MakeFile(dir.upload + "/notice.add", NoticeText, 0640, 0,
                                           VictimGroup);
                       },
                   .spliced = false},
        // A list may shut out whom the mode lets in; only the upload owner's own list is theirs
        // to judge.
        AppendCase{.label = "WorldReadableWithAnAccessList",
                   .plant =
                       [](AppendDirectory& dir) {
                           return MakeFile(dir.upload + "/notice.add", NoticeText, 0644, 0, 0);
                       },
                   .spliced = false,
                   .list = true},
        AppendCase{.label = "TheUploadOwnersOwnPrivateFile",
                   .plant =
                       [](AppendDirectory& dir) {
                           return MakeFile(dir.upload + "/notice.add", NoticeText, 0600,
                                           AttackerId(), AttackerGroup());
                       },
                   .spliced = true},
        AppendCase{.label = "RootsPrivateFileWhereOnlyRootWrites",
                   .plant =
                       [](AppendDirectory& dir) {
                           return MakeFile(dir.rootonly + "/notice.add", NoticeText, 0600, 0, 0);
                       },
                   .spliced = true,
                   .by_path = true}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

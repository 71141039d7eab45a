// The file-name operations on this host's paths: split, probe and rename.

#include "file_names.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileNames : public ::testing::Test {
  protected:
    void SetUp() override { TakePendingError(); }
    void TearDown() override { TakePendingError(); }

    ScratchDirectory scratch;
};

// Large enough to keep off the stack.
NameText DirPart, NamePart, ExtPart;

TEST(SplitPath, SplitsAtTheLastSlashAndTheFirstDotAfterIt) {
    const std::string long_directory = "/" + std::string(300, 'd') + "/";
    const struct {
        std::string path, dir, name, ext;
    } cases[] = {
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
        {"a\\b.c", "", "a\\b", ".c"}, // a backslash is an ordinary character here
        {"my notes.txt", "", "my notes", ".txt"},
        {"name.", "", "name", "."},
        {long_directory + "file.txt", long_directory, "file", ".txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SplitPath(c.path, DirPart, NamePart, ExtPart);
        EXPECT_EQ(DirPart.View(), c.dir);
        EXPECT_EQ(NamePart.View(), c.name);
        EXPECT_EQ(ExtPart.View(), c.ext);
        std::string joined = std::string(DirPart.View()) + std::string(NamePart.View()) +
                             std::string(ExtPart.View());
        EXPECT_EQ(joined, c.path);
    }
}

TEST_F(FileNames, FileExistsOnlyForAWritableRegularFile) {
    const std::string regular = scratch / "regular.txt";
    const struct {
        const char* label;
        std::function<std::string()> make; // prepares the object and gives the name to probe
        bool expected;
    } cases[] = {
        {"regular writable file",
         [&] {
             WriteFile(regular, "keep\r\n");
             return regular;
         },
         true},
        {"wildcard characters are ordinary",
         [&] {
             WriteFile(scratch / "a*b?.txt", "x");
             return scratch / "a*b?.txt";
         },
         true},
        {"missing file", [&] { return scratch / "missing"; }, false},
        {"missing directory", [&] { return scratch / "missing/file"; }, false},
        {"directory",
         [&] {
             mkdir((scratch / "dir").c_str(), 0777);
             return scratch / "dir";
         },
         false},
        {"FIFO",
         [&] {
             mkfifo((scratch / "fifo").c_str(), 0666);
             return scratch / "fifo";
         },
         false},
        {"socket",
         [&] {
             std::string name = scratch / "socket";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             name.copy(address.sun_path, sizeof address.sun_path - 1);
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
             return name;
         },
         false},
        {"character device", [] { return std::string("/dev/null"); }, false},
        {"empty name", [] { return std::string(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = c.make();
        EXPECT_EQ(FileExists(name), c.expected);
        EXPECT_EQ(PendingError, 0);
    }
    EXPECT_EQ(ReadFile(regular), "keep\r\n");
    struct stat status;
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(FileNames, FileExistsFalseWithoutWritePermission) {
    if (!CanDropPrivileges())
        GTEST_SKIP() << "needs root to probe as user nobody";
    const struct {
        mode_t mode;
        bool expected;
    } cases[] = {{0444, false}, {0644, false}, {0666, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string name = scratch / "file";
        WriteFile(name, "text");
        chmod(name.c_str(), c.mode);
        pid_t child = fork();
        if (child == 0) {
            passwd* nobody = getpwnam("nobody");
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                _exit(100);
            bool exists = FileExists(name);
            _exit((exists ? 1 : 0) | (PendingError != 0 ? 2 : 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.expected ? 1 : 0);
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
        const auto before = here.Entries();
        const std::string old_name = here / "old", target = here / c.target;
        TextWriter stream{};
        BindName(stream, old_name);
        RenameTo(stream, target);
        EXPECT_EQ(TakePendingError(), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(stream.BoundName.View(), target);
            EXPECT_EQ(ReadFile(target), "content");
            EXPECT_EQ(here.Entries(), std::vector<std::string>{c.target});
            continue;
        }
        EXPECT_EQ(stream.BoundName.View(), old_name);
        EXPECT_EQ(here.Entries(), before);
        if (PathExists(old_name)) {
            EXPECT_EQ(ReadFile(old_name), "content");
        }
        if (c.target == "taken") {
            EXPECT_EQ(ReadFile(target), "other");
        }
    }
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
#include "hostile_fixtures.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio> // renameat2
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Groups go first and the user last: once setuid has taken root away, the process may no longer
// change its groups. As root, setuid sets the real, effective and saved ids together, so there is
// no way back. An empty list drops every supplementary group.
bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
    return setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

testing::AssertionResult GiveTo(const std::string& path, uid_t owner, gid_t group) {
    // lchown changes a symbolic link itself and not its target, which MakeLink relies on.
    if (lchown(path.c_str(), owner, group) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "cannot give " << path << " to " << owner << ": " << std::strerror(errno);
}

testing::AssertionResult MakeFile(const std::string& path, const std::string& bytes, mode_t mode,
                                  uid_t owner, gid_t group) {
    WriteFile(path, bytes);
    // Reading the bytes back is how a failed or short write is noticed here.
    if (ReadFile(path) != bytes)
        return testing::AssertionFailure() << "cannot write " << path;
    // Owner first: a change of owner clears the set-id bits.
    if (testing::AssertionResult given = GiveTo(path, owner, group); !given)
        return given;
    // An explicit chmod gives exactly this mode, whatever the umask took away when the file was
    // created.
    if (chmod(path.c_str(), mode) != 0)
        return testing::AssertionFailure()
               << "cannot change the mode of " << path << ": " << std::strerror(errno);
    return testing::AssertionSuccess();
}

testing::AssertionResult MakeLink(const std::string& target, const std::string& path, uid_t owner,
                                  gid_t group) {
    if (symlink(target.c_str(), path.c_str()) != 0)
        return testing::AssertionFailure()
               << "cannot make the link " << path << ": " << std::strerror(errno);
    return GiveTo(path, owner, group);
}

std::vector<std::string> WorkingNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, just as one without such names does.
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() >= 4 && name.ends_with(".$$$"))
                names.push_back(name);
        }
        closedir(listing);
    }
    return names;
}

bool SeenWhileRunning(RunningProgram& running, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        // The path is looked for before the end of the run, so true means that it existed while
        // the program was still going; a path found after the end gives false.
        if (PathExists(path))
            return !running.Ended();
        if (running.Ended())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ADD_FAILURE() << "neither " << path << " appeared nor did the run end within a minute";
    return false;
}

const std::string& LargeText() {
    // Built on the first call and then shared by reference: the size passed is 16777216 with a
    // scratch root set, otherwise 67108864.
    static const std::string text = LineFeedText(TestScratchRoot() ? 16 << 20 : 64 << 20, 11);
    return text;
}

namespace {

// The steps of the lock's holder, for the report of the one that failed.
enum class HolderStep : int { Enter, Become, Open, Lock };
// Indexed by the number of the HolderStep, so both must keep the same order.
constexpr const char* HolderSteps[] = {"enter the directory", "become the user",
                                       "open the file for reading", "take the lock"};

int TakeLock(int fd, ReaderLock lock) {
    // The zeroed start and length, counted from SEEK_SET, cover the whole file however far it
    // grows; F_OFD_SETLK also demands the zero in l_pid.
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    switch (lock) {
    case ReaderLock::SharedFlock:
        return flock(fd, LOCK_SH | LOCK_NB);
    case ReaderLock::ClassicRead:
        return fcntl(fd, F_SETLK, &range);
    case ReaderLock::OpenFileRead:
        return fcntl(fd, F_OFD_SETLK, &range);
    case ReaderLock::ReadLease:
        // The kernel announces a lease break with SIGIO, whose default action would end the
        // holder.
        signal(SIGIO, SIG_IGN);
        return fcntl(fd, F_SETLEASE, F_RDLCK);
    }
    return -1;
}

} // namespace

HeldLock::HeldLock(const std::string& directory, const std::string& name, ReaderLock lock,
                   uid_t uid, gid_t gid) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure_ = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(report[0]);
        HolderStep step = HolderStep::Enter;
        bool done = chdir(directory.c_str()) == 0;
        // Only root can change user; otherwise the holder stays who it is, and uid and gid go
        // unused.
        if (done && geteuid() == 0) {
            step = HolderStep::Become;
            done = BecomeUser(uid, gid);
        }
        int fd = -1;
        if (done) {
            step = HolderStep::Open;
            fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            done = fd >= 0;
        }
        if (done) {
            step = HolderStep::Lock;
            done = TakeLock(fd, lock) == 0;
        }
        // The report is the last step tried and its errno, or 0 on success. A refused open sends
        // {2, EACCES}, which the parent turns into "cannot open the file for reading".
        const int outcome[2] = {static_cast<int>(step), done ? 0 : errno};
        (void)!write(report[1], outcome, sizeof outcome);
        close(report[1]);
        // The lock lasts only while the holder keeps its descriptor open, so it sleeps until
        // killed.
        for (;;)
            pause();
    }
    // With the parent's write end closed, a holder that dies early makes the read below return 0
    // instead of blocking forever.
    close(report[1]);
    if (pid_ < 0) {
        failure_ = std::string("cannot fork: ") + std::strerror(errno);
        close(report[0]);
        return;
    }
    int outcome[2] = {0, 0};
    if (read(report[0], outcome, sizeof outcome) != sizeof outcome)
        failure_ = "the lock's holder ended before it reported";
    else if (outcome[1] != 0)
        failure_ = std::string("the lock's holder cannot ") + HolderSteps[outcome[0]] + " " +
                   directory + "/" + name + ": " + std::strerror(outcome[1]);
    close(report[0]);
}

HeldLock::~HeldLock() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

Exchanger::Exchanger(const std::string& directory, const char* first, const char* second) {
    // Opened before the child changes user, so both names are resolved in this directory whatever
    // the path leads to later.
    const int handle = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        if (!BecomeUnprivilegedUser())
            _exit(1);
        // Each exchange is atomic, so neither name is ever missing in between; a failed one is
        // simply tried again.
        for (;;)
            (void)renameat2(handle, first, handle, second, RENAME_EXCHANGE);
    }
    close(handle);
}

void Exchanger::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // A second call then does nothing, rather than signal a process that has since been given
        // the same id.
        pid_ = -1;
    }
}

// SPDX-License-Identifier: BSD-2-Clause
// What another process can do to a root run with what it may hold or plant: a reader's lock
// never stops a run, a lease makes the name not found at once rather than after the lease's
// break, two runs still keep off each other under a reader's lock, and nothing but a regular file
// is ever opened at a name a run creates or reads, with /proc or without it.

#include "converter_model.h"
#include "hostile_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

// A run that waits on a lease until the system breaks it waits lease-break-time (45 s unless
// changed); one that does not wait ends well within this.
constexpr auto Deadline = std::chrono::seconds(5);

// The run's result; a run still going at the deadline is killed, and the test fails.
ProgramResult RunAtOnce(const std::string& program, const std::vector<std::string>& arguments,
                        const LaunchOptions& options) {
    RunningProgram running(program, arguments, options);
    const auto until = std::chrono::steady_clock::now() + Deadline;
    while (!running.Ended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!running.Ended()) {
        ADD_FAILURE() << "the run was still waiting after " << Deadline.count() << " s";
        running.Signal(SIGKILL);
    }
    return running.Wait();
}

// In the child, just before the program starts: a mount namespace of its own, private all the
// way down so that nothing of it reaches the system's, and no /proc in it.
void LeaveProcBehind() {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0)
        _exit(125);
}

// Why a child cannot run without /proc here, or nullptr when it can.
const char* WhyProcStays() {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's start-up reads /proc and reports on standard error what it lacks, which the
    // programs' messages are compared with; the other stages run these cases.
    return "AddressSanitizer's start-up needs /proc and writes warnings without it";
#endif
    if (geteuid() != 0)
        return "unmounting /proc in a mount namespace of its own needs root";
    static const bool left = [] {
        const pid_t child = fork();
        if (child == 0) {
            LeaveProcBehind();
            _exit(access("/proc/self/fd", F_OK) == 0 ? 1 : 0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return left ? nullptr : "cannot unmount /proc in a mount namespace of its own here";
}

#define REQUIRE_LEAVING_PROC()                                                                     \
    if (const char* why_proc_stays = WhyProcStays())                                               \
    GTEST_SKIP() << why_proc_stays

LaunchOptions WithoutProc(LaunchOptions options) {
    options.in_child = LeaveProcBehind;
    return options;
}

// An inotify watch on a node, set up by its name so that the test never opens the node itself:
// it sees every open, read and write of the node by anyone.
class NodeWatch {
  public:
    explicit NodeWatch(const std::string& path) {
        events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (events_ < 0 ||
            inotify_add_watch(events_, path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY) < 0)
            ADD_FAILURE() << "cannot watch " << path << ": " << std::strerror(errno);
    }
    ~NodeWatch() {
        if (events_ >= 0)
            close(events_);
    }
    NodeWatch(const NodeWatch&) = delete;
    NodeWatch& operator=(const NodeWatch&) = delete;

    // How many events came since the watch began.
    int Seen() const {
        alignas(inotify_event) char buffer[4096];
        int seen = 0;
        for (ssize_t n; (n = read(events_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;
                 at += static_cast<ssize_t>(sizeof(inotify_event)) +
                       reinterpret_cast<const inotify_event*>(buffer + at)->len)
                ++seen;
        return seen;
    }

  private:
    int events_ = -1;
};

const std::string UploadText = "an upload of the victim's\nsecond line\n";
const std::string OldDescription = "the old description\r\n";
const std::string NewDescription = "the new description\n";

// scratch/upload, the victim's (0755), with the victim's world-readable upload.txt; for quiben
// the upload holds a description and an old FILE_ID.DIZ of the victim's lies beside it.
testing::AssertionResult MakeVictimsUpload(const std::string& upload, bool extractor,
                                           const std::string& text = UploadText) {
    if (mkdir(upload.c_str(), 0755) != 0)
        return testing::AssertionFailure() << "cannot make " << upload;
    if (auto given = GiveTo(upload, VictimId, VictimGroup); !given)
        return given;
    if (!extractor)
        return MakeFile(upload + "/upload.txt", text, 0644, VictimId, VictimGroup);
    if (auto made = MakeFile(upload + "/upload.txt", WithDescription(NewDescription), 0644,
                             VictimId, VictimGroup);
        !made)
        return made;
    return MakeFile(upload + "/FILE_ID.DIZ", OldDescription, 0644, VictimId, VictimGroup);
}

// --- Readers' locks -------------------------------------------------------------------------

struct LockCase {
    const char* label;
    bool extractor; // the lock is on FILE_ID.DIZ; else on vornak's input
    ReaderLock lock;
};

void PrintTo(const LockCase& lock, std::ostream* out) {
    *out << lock.label;
}

class ReadersLock : public testing::TestWithParam<LockCase> {};

// Any user who may read the file may lock it for reading: root's run goes on whatever they hold.
TEST_P(ReadersLock, NeverStopsARun) {
    const LockCase& lock = GetParam();
    REQUIRE_ROOT("an upload of another user's locked by a third");
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_TRUE(MakeVictimsUpload(upload, lock.extractor));
    const HeldLock held(upload, lock.extractor ? "FILE_ID.DIZ" : "upload.txt", lock.lock, ThirdId,
                        ThirdGroup);
    ASSERT_EQ(held.failure(), "");

    ProgramResult run =
        RunAtOnce(lock.extractor ? QuibenPath : VornakPath, {"upload.txt"}, In(upload));

    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, "");
    if (lock.extractor)
        EXPECT_EQ(ReadFile(upload + "/FILE_ID.DIZ"), ConvertedText(NewDescription));
    else
        EXPECT_EQ(ReadFile(upload + "/upload.txt"), ConvertedText(UploadText));
    EXPECT_EQ(WorkingNamesIn(upload), Entries{});
}

INSTANTIATE_TEST_SUITE_P(
    Locks, ReadersLock,
    testing::Values(LockCase{"SharedFlockOnTheInput", false, ReaderLock::SharedFlock},
                    LockCase{"ClassicReadLockOnTheInput", false, ReaderLock::ClassicRead},
                    LockCase{"OpenFileReadLockOnTheInput", false, ReaderLock::OpenFileRead},
                    LockCase{"SharedFlockOnTheDescription", true, ReaderLock::SharedFlock},
                    LockCase{"ClassicReadLockOnTheDescription", true, ReaderLock::ClassicRead},
                    LockCase{"OpenFileReadLockOnTheDescription", true, ReaderLock::OpenFileRead}),
    [](const auto& info) { return std::string(info.param.label); });

struct LeaseCase {
    const char* label;
    bool extractor;
    bool on_description; // quiben's FILE_ID.DIZ; else the input
};

void PrintTo(const LeaseCase& lease, std::ostream* out) {
    *out << lease.label;
}

class OwnersLease : public testing::TestWithParam<LeaseCase> {};

// A file's owner may take a read lease on it, and an open for writing would then wait until the
// lease is broken. The run does not wait: a leased input is not found, a leased FILE_ID.DIZ
// stops the run with 005, at once, and nothing changes.
TEST_P(OwnersLease, IsRefusedAtOnce) {
    const LeaseCase& lease = GetParam();
    REQUIRE_ROOT("an upload of another user's");
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_TRUE(MakeVictimsUpload(upload, lease.extractor));
    const HeldLock held(upload, lease.on_description ? "FILE_ID.DIZ" : "upload.txt",
                        ReaderLock::ReadLease, VictimId, VictimGroup);
    ASSERT_EQ(held.failure(), "");
    const TreeSnapshot before = SnapshotTree(upload);

    ProgramResult run =
        RunAtOnce(lease.extractor ? QuibenPath : VornakPath, {"upload.txt"}, In(upload));

    if (lease.on_description) {
        EXPECT_EQ(run.status, 5);
        EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output << run.console;
    } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.console,
                  lease.extractor ? QuibenNotFound("upload.txt") : VornakNotFound("upload.txt"));
    }
    EXPECT_EQ(SnapshotTree(upload), before);
}

INSTANTIATE_TEST_SUITE_P(Leases, OwnersLease,
                         testing::Values(LeaseCase{"OnVornaksInput", false, false},
                                         LeaseCase{"OnQuibensInput", true, false},
                                         LeaseCase{"OnTheDescription", true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Under a third user's read lock no run can lock the upload itself; two runs on it still keep off
// each other: the one that started first converts it whole, the other stops with 005 and changes
// nothing.
TEST(ExclusionUnderAReadersLock, OfTwoConversionsOneWinsWholeAndTheOtherIsRefused) {
    REQUIRE_ROOT("an upload of another user's locked by a third");
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_TRUE(MakeVictimsUpload(upload, false, LargeText()));
    const HeldLock held(upload, "upload.txt", ReaderLock::ClassicRead, ThirdId, ThirdGroup);
    ASSERT_EQ(held.failure(), "");

    RunningProgram first(VornakPath, {"upload.txt"}, In(upload));
    const bool during = SeenWhileRunning(first, upload + "/upload.$$$");
    ProgramResult second = RunProgram(VornakPath, {"upload.txt"}, In(upload));
    ProgramResult first_run = first.Wait();

    ASSERT_TRUE(during) << "the first run ended before the second began";
    EXPECT_EQ(first_run.status, 0) << first_run.output << first_run.console;
    EXPECT_EQ(second.status, 5) << second.output << second.console;
    EXPECT_TRUE(IsRuntimeErrorLine(second.output, 5)) << second.output;
    const std::string now = ReadFile(upload + "/upload.txt");
    EXPECT_TRUE(now == ConvertedText(LargeText())) << now.size() << " bytes";
    EXPECT_EQ(WorkingNamesIn(upload), Entries{});
}

// Under a third user's read lock the run cannot lock its own input, and the lock then no longer
// keeps the working file's create off another name of the input at the working name: the create
// spares the input itself, and the run refuses as it would without the lock, changing nothing.
TEST(ExclusionUnderAReadersLock, InputAtTheWorkingNameIsRefusedAndStays) {
    REQUIRE_ROOT("an upload of another user's locked by a third");
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_TRUE(MakeVictimsUpload(upload, false));
    ASSERT_EQ(link((upload + "/upload.txt").c_str(), (upload + "/upload.$$$").c_str()), 0)
        << std::strerror(errno);
    const HeldLock held(upload, "upload.txt", ReaderLock::ClassicRead, ThirdId, ThirdGroup);
    ASSERT_EQ(held.failure(), "");
    const TreeSnapshot before = SnapshotTree(upload);

    ProgramResult run = RunAtOnce(VornakPath, {"upload.txt"}, In(upload));

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, "\r\nInput is its own working file: upload.txt\r\n");
    EXPECT_EQ(SnapshotTree(upload), before);
}

// --- Nodes at the created names ---------------------------------------------------------------

// What lies at the name: a FIFO that a reader holds open (so that an open for writing would
// succeed), a bound socket, the null device.
enum class NodeKind { FifoWithAReader, Socket, Device };

struct PlantedNode {
    std::string label;
    bool extractor;
    std::string name;
    NodeKind kind;
    bool without_proc;
};

void PrintTo(const PlantedNode& planted, std::ostream* out) {
    *out << planted.label;
}

class NodeAtACreatedName : public testing::TestWithParam<PlantedNode> {};

// The run stops with 005; the node stays where it was, and the run never opened it.
TEST_P(NodeAtACreatedName, StopsWith005AndIsNeverOpened) {
    const PlantedNode& planted = GetParam();
    if (planted.kind == NodeKind::Device)
        REQUIRE_ROOT("making a device node");
    if (planted.without_proc)
        REQUIRE_LEAVING_PROC();
    ScratchDirectory scratch;
    WriteFile(scratch / "upload.txt",
              planted.extractor ? WithDescription(NewDescription) : UploadText);
    const std::string node = scratch / planted.name;
    int holder = -1;
    if (planted.kind == NodeKind::FifoWithAReader) {
        ASSERT_EQ(mkfifo(node.c_str(), 0666), 0) << std::strerror(errno);
        holder = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0) << std::strerror(errno);
    } else if (planted.kind == NodeKind::Socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (node.size() >= sizeof address.sun_path)
            GTEST_SKIP() << "the scratch directory's path is too long for a socket's name";
        std::memcpy(address.sun_path, node.c_str(), node.size() + 1);
        holder = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(holder, 0) << std::strerror(errno);
        ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
    } else if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    const struct stat node_before = StatusOf(node);
    const TreeSnapshot before = SnapshotTree(scratch.path());
    // After the reader's open, which the watch must not count.
    const NodeWatch watch(node);
    LaunchOptions options = In(scratch);
    if (planted.without_proc)
        options = WithoutProc(options);

    ProgramResult run =
        RunAtOnce(planted.extractor ? QuibenPath : VornakPath, {"upload.txt"}, options);

    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output << run.console;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(watch.Seen(), 0) << "the run opened or used the node";
    const struct stat node_after = StatusOf(node);
    EXPECT_EQ(node_after.st_ino, node_before.st_ino);
    EXPECT_EQ(node_after.st_mode & S_IFMT, node_before.st_mode & S_IFMT);
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
    if (holder >= 0)
        close(holder);
}

// Each node at vornak's working name, quiben's working name and FILE_ID.DIZ, with /proc and
// without it.
std::vector<PlantedNode> PlantedNodes() {
    const struct {
        const char* label;
        bool extractor;
        const char* name;
    } names[] = {
        {"VornaksWorkingName", false, "upload.$$$"},
        {"QuibensWorkingName", true, "FILE_ID.$$$"},
        {"Description", true, "FILE_ID.DIZ"},
    };
    const struct {
        const char* label;
        NodeKind kind;
    } kinds[] = {
        {"FifoWithAReaderAt", NodeKind::FifoWithAReader},
        {"SocketAt", NodeKind::Socket},
        {"DeviceAt", NodeKind::Device},
    };
    std::vector<PlantedNode> nodes;
    for (bool without_proc : {false, true})
        for (const auto& kind : kinds)
            for (const auto& name : names)
                nodes.push_back({.label = std::string(kind.label) + name.label +
                                          (without_proc ? "WithoutProc" : ""),
                                 .extractor = name.extractor,
                                 .name = name.name,
                                 .kind = kind.kind,
                                 .without_proc = without_proc});
    return nodes;
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodeAtACreatedName, testing::ValuesIn(PlantedNodes()),
                         [](const auto& info) { return info.param.label; });

// --- Runs without /proc -------------------------------------------------------------------------

// Without /proc the files a run found are reopened by their handles: a conversion, a splice and
// an extraction on the victim's files complete as they do with it, and the result keeps the
// upload's owner and mode.
TEST(WithoutProc, ConversionSpliceAndExtractionComplete) {
    REQUIRE_ROOT("an upload of another user's");
    REQUIRE_LEAVING_PROC();
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_TRUE(MakeVictimsUpload(upload, false));
    ASSERT_EQ(chmod((upload + "/upload.txt").c_str(), 0640), 0);
    const std::string notice = "a notice\r\n";
    ASSERT_TRUE(MakeFile(upload + "/second.txt", UploadText, 0644, VictimId, VictimGroup));
    ASSERT_TRUE(MakeFile(upload + "/notice.add", notice, 0644, VictimId, VictimGroup));
    ASSERT_TRUE(MakeFile(upload + "/third.txt", WithDescription(NewDescription), 0644, VictimId,
                         VictimGroup));

    ProgramResult conversion = RunAtOnce(VornakPath, {"upload.txt"}, WithoutProc(In(upload)));
    ProgramResult splice =
        RunAtOnce(VornakPath, {"second.txt", "notice.add", "/B"}, WithoutProc(In(upload)));
    ProgramResult extraction = RunAtOnce(QuibenPath, {"third.txt"}, WithoutProc(In(upload)));

    for (const ProgramResult* run : {&conversion, &splice, &extraction}) {
        EXPECT_EQ(run->status, 0) << run->output << run->console;
        EXPECT_EQ(run->console, "");
    }
    EXPECT_EQ(ReadFile(upload + "/upload.txt"), ConvertedText(UploadText));
    const struct stat result = StatusOf(upload + "/upload.txt");
    EXPECT_EQ(result.st_uid, VictimId);
    EXPECT_EQ(result.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(upload + "/second.txt"), SplicedText(SpliceSides::Both, UploadText, notice));
    EXPECT_EQ(ReadFile(upload + "/FILE_ID.DIZ"), ConvertedText(NewDescription));
    EXPECT_EQ(WorkingNamesIn(upload), Entries{});
}

// --- A FIFO swapped in for the input ------------------------------------------------------------

struct FifoSwap {
    const char* label;
    bool without_proc;
};

void PrintTo(const FifoSwap& swap, std::ostream* out) {
    *out << swap.label;
}

class SwappedForAFifo : public testing::TestWithParam<FifoSwap> {};

// The attacker exchanges their upload with a FIFO of theirs, each time in one step, while root
// converts the upload again and again: whichever name the run finds, root never opens the FIFO.
// Each run converts the upload, finds no file, or stops with 005; afterwards the upload is whole
// under one of the names and the FIFO under the other.
TEST_P(SwappedForAFifo, IsNeverOpenedByRoot) {
    const FifoSwap& swap = GetParam();
    REQUIRE_ROOT("root's run against another user's names");
    REQUIRE_UNPRIVILEGED_USER();
    if (swap.without_proc)
        REQUIRE_LEAVING_PROC();
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_EQ(mkdir(upload.c_str(), 0755), 0);
    ASSERT_TRUE(GiveTo(upload, AttackerId(), AttackerGroup()));
    const std::string own = LineFeedText(20000, 6);
    ASSERT_TRUE(MakeFile(upload + "/upload.txt", own, 0644, AttackerId(), AttackerGroup()));
    ASSERT_EQ(mkfifo((upload + "/spare").c_str(), 0644), 0) << std::strerror(errno);
    ASSERT_TRUE(GiveTo(upload + "/spare", AttackerId(), AttackerGroup()));
    const ino_t fifo = StatusOf(upload + "/spare").st_ino;
    const NodeWatch watch(upload + "/spare");

    Exchanger swapper(upload, "upload.txt", "spare");
    ASSERT_TRUE(swapper.started());

    constexpr int Runs = 200;
    int converted = 0, not_found = 0, refused = 0;
    LaunchOptions options = In(upload);
    if (swap.without_proc)
        options = WithoutProc(options);
    for (int i = 0; i < Runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        ProgramResult run = RunAtOnce(VornakPath, {"upload.txt"}, options);
        if (run.status == 0 && run.output.empty() && run.console.empty()) {
            ++converted;
        } else if (run.status == 0 && run.output.empty() &&
                   run.console == VornakNotFound("upload.txt")) {
            ++not_found;
        } else {
            EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5))
                << "status " << run.status << ", output \"" << run.output << "\", console \""
                << run.console << "\"";
            ++refused;
        }
    }
    swapper.Stop();

    EXPECT_EQ(watch.Seen(), 0) << "root opened the FIFO";
    const struct stat at_upload = StatusOf(upload + "/upload.txt");
    const bool fifo_at_upload = S_ISFIFO(at_upload.st_mode);
    const std::string fifo_name = upload + (fifo_at_upload ? "/upload.txt" : "/spare");
    const std::string file_name = upload + (fifo_at_upload ? "/spare" : "/upload.txt");
    EXPECT_TRUE(S_ISFIFO(StatusOf(fifo_name).st_mode));
    EXPECT_EQ(StatusOf(fifo_name).st_ino, fifo);
    ASSERT_TRUE(S_ISREG(StatusOf(file_name).st_mode)) << file_name << " is no regular file";
    const std::string now = ReadFile(file_name);
    EXPECT_TRUE(now == own || now == ConvertedText(own)) << now.size() << " bytes";
    // A run whose replace the swapping overtook undoes its exchange, and a swap in between may
    // leave the attacker's own upload under the working name instead of the FIFO: still the
    // attacker's file, with the upload's bytes, which the attacker's juggling put in the way.
    for (const std::string& name : WorkingNamesIn(upload)) {
        const struct stat left = StatusOf(upload + "/" + name);
        EXPECT_TRUE(S_ISREG(left.st_mode)) << name;
        EXPECT_EQ(left.st_uid, AttackerId()) << name;
        const std::string bytes = ReadFile(upload + "/" + name);
        EXPECT_TRUE(bytes == own || bytes == ConvertedText(own)) << name;
    }
    std::cout << Runs << " runs: " << converted << " converted the upload, " << not_found
              << " found no file, " << refused << " stopped with 005\n";
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedForAFifo,
                         testing::Values(FifoSwap{"WithProc", false},
                                         FifoSwap{"WithoutProc", true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace

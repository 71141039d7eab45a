// SPDX-License-Identifier: BSD-2-Clause
// The replace at the end of a run: it happens only while FILE is still the file that was read,
// with the permissions and access list FILE has at that moment, and FILE_ID.DIZ changes in one
// step. Each race acts while a large run goes on, and checks what holds whichever side wins.

#include "converter_model.h"
#include "hostile_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"
#include "volume_features.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

// Completed, or refused with runtime error 005.
bool CompletedOrRefused(const ProgramResult& run) {
    return (run.status == 0 && run.output.empty()) ||
           (run.status == 5 && IsRuntimeErrorLine(run.output, 5));
}

std::string Shown(const ProgramResult& run) {
    return "status " + std::to_string(run.status) + ", output \"" + run.output + "\", console \"" +
           run.console + "\"";
}

// Something done to TEXT.TXT while vornak converts it.
struct Interference {
    const char* label;
    std::function<void(const ScratchDirectory&)> act;
    // What then lies at TEXT.TXT, whichever came first: the act or the replace.
    std::function<void(const ScratchDirectory&)> check;
};

void PrintTo(const Interference& interference, std::ostream* out) {
    *out << interference.label;
}

const std::string NewUpload = "a new upload that took the name\n";

class InputChangedDuringTheRun : public testing::TestWithParam<Interference> {};

// An upload moved onto the name, or the name removed, is never overwritten or brought back: the
// newest bytes lie under the name, a run that lost ended with 005, and no working file stays.
TEST_P(InputChangedDuringTheRun, NewestStateOfTheNameWins) {
    const Interference& interference = GetParam();
    constexpr int Tries = 3;
    int run_first = 0, act_first = 0;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", LargeText());
        WriteFile(scratch / "new.txt", NewUpload);
        RunningProgram running(VornakPath, {"TEXT.TXT"}, In(scratch));
        const bool during = SeenWhileRunning(running, scratch / "TEXT.$$$");
        interference.act(scratch);
        ProgramResult run = running.Wait();

        EXPECT_TRUE(CompletedOrRefused(run)) << Shown(run);
        interference.check(scratch);
        EXPECT_EQ(WorkingNamesIn(scratch.path()), Entries{});
        (run.status == 0 ? run_first : act_first) += 1;
        if (!during)
            std::cout << "the run ended before the act\n";
        if (HasFailure())
            break;
    }
    std::cout << interference.label << ": the replace came first " << run_first
              << " times, the act " << act_first << " times\n";
}

INSTANTIATE_TEST_SUITE_P(
    Acts, InputChangedDuringTheRun,
    testing::Values(Interference{.label = "NewUploadRenamedOntoTheName",
                                 .act =
                                     [](const ScratchDirectory& scratch) {
                                         ASSERT_EQ(rename((scratch / "new.txt").c_str(),
                                                          (scratch / "TEXT.TXT").c_str()),
                                                   0);
                                     },
                                 .check =
                                     [](const ScratchDirectory& scratch) {
                                         EXPECT_EQ(scratch.Entries(),
                                                   AsListed(Entries{"TEXT.TXT"}));
                                         EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), NewUpload);
                                     }},
                    Interference{.label = "InputDeleted",
                                 .act =
                                     [](const ScratchDirectory& scratch) {
                                         ASSERT_EQ(unlink((scratch / "TEXT.TXT").c_str()), 0);
                                     },
                                 .check =
                                     [](const ScratchDirectory& scratch) {
                                         EXPECT_EQ(scratch.Entries(), Entries{"new.txt"});
                                     }}),
    [](const auto& info) { return std::string(info.param.label); });

// vornak converting FILE_ID.DIZ and quiben writing it use the same working name, FILE_ID.$$$,
// and keep off each other through its lock. One starts while the other goes on.
struct Overlap {
    const char* label;
    bool quiben_first; // else vornak's run on FILE_ID.DIZ is the long one
    // Another user's read lock on the old FILE_ID.DIZ, so that no run can lock that file itself:
    // the working name's lock keeps them apart on its own.
    bool readers_lock = false;
};

void PrintTo(const Overlap& overlap, std::ostream* out) {
    *out << overlap.label;
}

class ConversionAndExtractionOfTheDescription : public testing::TestWithParam<Overlap> {};

TEST_P(ConversionAndExtractionOfTheDescription, OneWinsWholeAndTheOtherIsRefused) {
    const Overlap& overlap = GetParam();
    if (overlap.readers_lock)
        REQUIRE_UNPRIVILEGED_USER(); // the reader; it may enter the scratch directory
    constexpr int Tries = 3;
    // The long run's file is the large one.
    const std::string old_description =
        overlap.quiben_first ? "the old description\n" : LargeText();
    const std::string new_description =
        overlap.quiben_first ? LargeText() : LineFeedText(4000, 9) + "the new one\n";
    int vornak_won = 0, quiben_won = 0, in_turn = 0, both_refused = 0;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        ScratchDirectory scratch;
        WriteFile(scratch / "FILE_ID.DIZ", old_description);
        WriteFile(scratch / "UPLOAD.TXT", WithDescription(new_description));
        std::optional<HeldLock> lock;
        if (overlap.readers_lock) {
            lock.emplace(scratch.path(), "FILE_ID.DIZ", ReaderLock::ClassicRead, AttackerId(),
                         AttackerGroup());
            ASSERT_EQ(lock->failure(), "");
        }
        const std::string first_program = overlap.quiben_first ? QuibenPath : VornakPath;
        const std::string first_argument = overlap.quiben_first ? "UPLOAD.TXT" : "FILE_ID.DIZ";
        RunningProgram running(first_program, {first_argument}, In(scratch));
        SeenWhileRunning(running, scratch / "FILE_ID.$$$");
        ProgramResult second =
            RunProgram(overlap.quiben_first ? VornakPath : QuibenPath,
                       {overlap.quiben_first ? "FILE_ID.DIZ" : "UPLOAD.TXT"}, In(scratch));
        ProgramResult first = running.Wait();
        const ProgramResult& vornak = overlap.quiben_first ? second : first;
        const ProgramResult& quiben = overlap.quiben_first ? first : second;

        EXPECT_TRUE(CompletedOrRefused(vornak)) << "vornak: " << Shown(vornak);
        EXPECT_TRUE(CompletedOrRefused(quiben)) << "quiben: " << Shown(quiben);
        const std::string now = ReadFile(scratch / "FILE_ID.DIZ");
        if (quiben.status == 0) {
            // The new description, whole; a conversion after it leaves it as it is.
            EXPECT_TRUE(now == ConvertedText(new_description)) << now.size() << " bytes";
            (vornak.status == 0 ? in_turn : quiben_won) += 1;
        } else if (vornak.status == 0) {
            EXPECT_TRUE(now == ConvertedText(old_description)) << now.size() << " bytes";
            ++vornak_won;
        } else {
            // Each found the other holding a file: neither replaced anything.
            EXPECT_TRUE(now == old_description) << now.size() << " bytes";
            ++both_refused;
        }
        EXPECT_EQ(scratch.Entries(), AsListed(Entries{"FILE_ID.DIZ", "UPLOAD.TXT"}));
        if (HasFailure())
            break;
    }
    std::cout << overlap.label << ": vornak won " << vornak_won << ", quiben won " << quiben_won
              << ", both completed in turn " << in_turn << ", both refused " << both_refused
              << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ConversionAndExtractionOfTheDescription,
    testing::Values(Overlap{.label = "VornakStartsWhileQuibenWrites", .quiben_first = true},
                    Overlap{.label = "QuibenStartsWhileVornakConverts", .quiben_first = false},
                    Overlap{.label = "VornakStartsWhileQuibenWritesUnderAReadersLock",
                            .quiben_first = true,
                            .readers_lock = true},
                    Overlap{.label = "QuibenStartsWhileVornakConvertsUnderAReadersLock",
                            .quiben_first = false,
                            .readers_lock = true}),
    [](const auto& info) { return std::string(info.param.label); });

// A chmod of the input during the run holds, whether it came before the replace (the mode is
// taken again just before it) or after it (it then changed the result).
TEST(PermissionsAtTheReplace, ChmodDuringTheRunHolds) {
    REQUIRE_VOLUME(Modes);
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", LargeText());
    ASSERT_EQ(chmod((scratch / "TEXT.TXT").c_str(), 0644), 0);
    RunningProgram running(VornakPath, {"TEXT.TXT"}, In(scratch));
    SeenWhileRunning(running, scratch / "TEXT.$$$");
    ASSERT_EQ(chmod((scratch / "TEXT.TXT").c_str(), 0600), 0);
    ProgramResult run = running.Wait();

    EXPECT_EQ(run.status, 0) << Shown(run);
    EXPECT_EQ(StatusOf(scratch / "TEXT.TXT").st_mode & 07777, 0600u);
    EXPECT_EQ(scratch.Entries(), AsListed(Entries{"TEXT.TXT"}));
}

// An access list in the kernel's extended-attribute form: a version 2 header, then entries of
// tag, permission and id, sorted by tag and id.
class AccessList {
  public:
    AccessList& Entry(std::uint16_t tag, std::uint16_t permission, std::uint32_t id = 0xFFFFFFFFu) {
        Put(tag, 2);
        Put(permission, 2);
        Put(id, 4);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

    static constexpr std::uint16_t UserObject = 0x01, User = 0x02, GroupObject = 0x04, Mask = 0x10,
                                   Other = 0x20;

  private:
    void Put(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::string bytes_ = std::string("\x02\x00\x00\x00", 4);
};

// The victim may read and write the file beside its owner.
const std::string ListWithAUser = AccessList()
                                      .Entry(AccessList::UserObject, 6)
                                      .Entry(AccessList::User, 6, VictimId)
                                      .Entry(AccessList::GroupObject, 4)
                                      .Entry(AccessList::Mask, 6)
                                      .Entry(AccessList::Other, 0)
                                      .bytes();
const std::string DefaultList = AccessList()
                                    .Entry(AccessList::UserObject, 7)
                                    .Entry(AccessList::User, 7, VictimId)
                                    .Entry(AccessList::GroupObject, 5)
                                    .Entry(AccessList::Mask, 7)
                                    .Entry(AccessList::Other, 5)
                                    .bytes();

constexpr char AccessAttribute[] = "system.posix_acl_access";
constexpr char DefaultAttribute[] = "system.posix_acl_default";

// The file's access list, or "<none>".
std::string AccessListOf(const std::string& path) {
    char bytes[1024];
    const ssize_t length = lgetxattr(path.c_str(), AccessAttribute, bytes, sizeof bytes);
    if (length < 0)
        return errno == ENODATA ? "<none>" : std::string("<error ") + std::strerror(errno) + ">";
    return std::string(bytes, static_cast<std::size_t>(length));
}

// 0, or the error of the set.
int SetList(const std::string& path, const char* attribute, const std::string& list) {
    return setxattr(path.c_str(), attribute, list.data(), list.size(), 0) == 0 ? 0 : errno;
}

enum class ListCase { OnTheInput, DefaultOnTheDirectoryOnly, SetDuringTheRun };

struct ListRun {
    const char* label;
    ListCase list_case;
};

void PrintTo(const ListRun& list_run, std::ostream* out) {
    *out << list_run.label;
}

class AccessListAtTheReplace : public testing::TestWithParam<ListRun> {};

// The result has the input's access list at the moment of the replace, and none where the input
// has none, whatever the directory's default list gave the working file.
TEST_P(AccessListAtTheReplace, IsTheInputsOrNone) {
    const ListRun& list_run = GetParam();
    REQUIRE_VOLUME(AccessLists);
    ScratchDirectory scratch;
    const std::string input = scratch / "TEXT.TXT";
    const bool large = list_run.list_case == ListCase::SetDuringTheRun;
    WriteFile(input, large ? LargeText() : LineFeedText(1000));
    ASSERT_EQ(chmod(input.c_str(), 0640), 0);
    std::string expected = "<none>";
    mode_t expected_mode = 0640;
    if (list_run.list_case == ListCase::OnTheInput) {
        const int error = SetList(input, AccessAttribute, ListWithAUser);
        ASSERT_EQ(error, 0) << std::strerror(error);
        expected = AccessListOf(input);
        expected_mode = StatusOf(input).st_mode & 07777;
    } else if (list_run.list_case == ListCase::DefaultOnTheDirectoryOnly) {
        // The input was there before the default list.
        const int error = SetList(scratch.path(), DefaultAttribute, DefaultList);
        ASSERT_EQ(error, 0) << std::strerror(error);
        ASSERT_EQ(AccessListOf(input), "<none>");
    } else {
        // The list as the file system keeps it, asked of a file of its own.
        WriteFile(scratch / "probe", "");
        const int error = SetList(scratch / "probe", AccessAttribute, ListWithAUser);
        ASSERT_EQ(error, 0) << std::strerror(error);
        expected = AccessListOf(scratch / "probe");
        expected_mode = 0660; // the mask gives the group its bits
        ASSERT_EQ(unlink((scratch / "probe").c_str()), 0);
    }

    RunningProgram running(VornakPath, {"TEXT.TXT"}, In(scratch));
    if (list_run.list_case == ListCase::SetDuringTheRun) {
        SeenWhileRunning(running, scratch / "TEXT.$$$");
        ASSERT_EQ(SetList(input, AccessAttribute, ListWithAUser), 0) << std::strerror(errno);
    }
    ProgramResult run = running.Wait();

    EXPECT_EQ(run.status, 0) << Shown(run);
    EXPECT_EQ(AccessListOf(input), expected);
    EXPECT_EQ(StatusOf(input).st_mode & 07777, expected_mode);
    EXPECT_EQ(scratch.Entries(), AsListed(Entries{"TEXT.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AccessListAtTheReplace,
    testing::Values(ListRun{.label = "OnTheInput", .list_case = ListCase::OnTheInput},
                    ListRun{.label = "DefaultOnTheDirectoryOnly",
                            .list_case = ListCase::DefaultOnTheDirectoryOnly},
                    ListRun{.label = "SetDuringTheRun", .list_case = ListCase::SetDuringTheRun}),
    [](const auto& info) { return std::string(info.param.label); });

// Readers of FILE_ID.DIZ while quiben runs again and again on two uploads with different
// descriptions, some runs killed at varied moments: once the first run made it, every read finds
// one whole description, never a missing or partial one (never a partial one, on a volume whose
// renames leave the name missing for a moment).
TEST(DescriptionReplace, ReadersFindOneWholeDescriptionThroughRunsAndKills) {
    constexpr int Runs = 300;
    ScratchDirectory scratch;
    const std::string descriptions[2] = {LineFeedText(256 << 10, 21), LineFeedText(300 << 10, 22)};
    const std::string written[2] = {ConvertedText(descriptions[0]), ConvertedText(descriptions[1])};
    WriteFile(scratch / "a.txt", WithDescription(descriptions[0]));
    WriteFile(scratch / "b.txt", WithDescription(descriptions[1]));

    std::atomic<bool> made{false}, stop{false};
    std::atomic<int> reads{0}, missing{0}, partial{0};
    std::thread reader([&] {
        const std::string path = scratch / "FILE_ID.DIZ";
        while (!stop) {
            const bool made_before = made;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                missing += made_before;
                continue;
            }
            std::string bytes;
            char buffer[65536];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(n));
            close(fd);
            ++reads;
            partial += bytes != written[0] && bytes != written[1];
        }
    });

    int killed = 0;
    for (int i = 0; i < Runs; ++i) {
        const std::string input = i % 2 ? "b.txt" : "a.txt";
        // Every third run is killed, but never the last.
        if (i % 3 != 2 || i + 1 == Runs) {
            ProgramResult run = RunProgram(QuibenPath, {input}, In(scratch));
            EXPECT_EQ(run.status, 0) << "run " << i << ": " << Shown(run);
            made = made || run.status == 0;
            continue;
        }
        RunningProgram running(QuibenPath, {input}, In(scratch));
        std::this_thread::sleep_for(std::chrono::microseconds((i * 397) % 4000));
        running.Signal(SIGKILL);
        killed += running.Wait().status == 128 + SIGKILL;
    }
    stop = true;
    reader.join();

    // A volume whose renames are a FUSE daemon's may replace in two steps, the name missing in
    // between: there only the whole description, not the name at every moment, holds.
    if (const char* lacking = WhyVolumeLacks(VolumeFeature::ReplaceInOneStep))
        std::cout << "FILE_ID.DIZ missing for " << missing << " reads: " << lacking << "\n";
    else
        EXPECT_EQ(missing, 0) << "FILE_ID.DIZ went missing during a run";
    EXPECT_EQ(partial, 0) << "FILE_ID.DIZ held something other than one whole description";
    EXPECT_GT(reads, 0);
    // The last run completed: no working file is left from the kills before it.
    EXPECT_EQ(scratch.Entries(), AsListed(Entries{"FILE_ID.DIZ", "a.txt", "b.txt"}));
    std::cout << Runs << " runs, " << killed << " killed; " << reads << " reads\n";
}

struct ItselfCase {
    const char* label;
    std::string directory; // where quiben runs, in the scratch directory
    std::string argument;
    std::string console = {}; // empty: the description is copied
};

void PrintTo(const ItselfCase& itself, std::ostream* out) {
    *out << itself.label;
}

class InputIsTheDescriptionsFile : public testing::TestWithParam<ItselfCase> {};

// An input that is FILE_ID.DIZ or its working file FILE_ID.$$$ in the current directory would be
// lost by the run: it is refused, and nothing changes. The same names elsewhere are inputs like
// any other.
TEST_P(InputIsTheDescriptionsFile, IsRefusedInTheCurrentDirectory) {
    const ItselfCase& itself = GetParam();
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir((scratch / "sub").c_str(), 0755), 0);
    const std::string upload = WithDescription("A fine tool\n");
    WriteFile(scratch / "FILE_ID.$$$", upload);
    WriteFile(scratch / "FILE_ID.DIZ", upload);
    const TreeSnapshot before = SnapshotTree(scratch.path());

    ProgramResult run = RunProgram(QuibenPath, {itself.argument}, In(scratch / itself.directory));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    if (!itself.console.empty()) {
        EXPECT_EQ(run.console, itself.console);
        EXPECT_EQ(SnapshotTree(scratch.path()), before);
    } else {
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ReadFile(scratch / "sub/FILE_ID.DIZ"), "A fine tool\r\n");
        EXPECT_EQ(ReadFile(scratch / itself.argument.substr(3)), upload);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, InputIsTheDescriptionsFile,
    testing::Values(ItselfCase{.label = "WorkingFile",
                               .directory = ".",
                               .argument = "FILE_ID.$$$",
                               .console = "Input file is FILE_ID.$$$ itself: FILE_ID.$$$\r\n"},
                    ItselfCase{.label = "WorkingFileByAnotherPath",
                               .directory = "sub",
                               .argument = "../FILE_ID.$$$"},
                    ItselfCase{.label = "WorkingFileThroughItsDirectory",
                               .directory = ".",
                               .argument = "./FILE_ID.$$$",
                               .console = "Input file is FILE_ID.$$$ itself: ./FILE_ID.$$$\r\n"},
                    ItselfCase{.label = "Description",
                               .directory = ".",
                               .argument = "FILE_ID.DIZ",
                               .console = "Input file is FILE_ID.DIZ itself: FILE_ID.DIZ\r\n"},
                    ItselfCase{.label = "DescriptionByAnotherPath",
                               .directory = "sub",
                               .argument = "../FILE_ID.DIZ"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

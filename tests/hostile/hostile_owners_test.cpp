// SPDX-License-Identifier: BSD-2-Clause
// Whose files a root run makes and removes in another user's directory: set-id bits only with
// their owner, in a sticky directory no more removed than the upload's owner could remove, and
// nothing left behind by a run that fails.

#include "converter_model.h"
#include "hostile_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

const std::string UploadText = "an uploaded program\nsecond line\n";

// Whether a child of root's may drop CAP_CHOWN from its bounding set, so that the program it
// then starts runs as root without the right to give files away.
bool MayDropChown() {
    const pid_t child = fork();
    if (child == 0)
        _exit(prctl(PR_CAPBSET_DROP, CAP_CHOWN, 0, 0, 0) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct SetIdCase {
    const char* label;
    mode_t mode;
    bool may_chown;
};

void PrintTo(const SetIdCase& set_id, std::ostream* out) {
    *out << set_id.label;
}

class SetIdBits : public testing::TestWithParam<SetIdCase> {};

// The attacker's set-id upload, converted by root: with the right to give the result the
// upload's owner and group it stays the attacker's, bits and all; without it the result is
// root's and loses the bits, or root would have made a set-id program of its own.
TEST_P(SetIdBits, TravelOnlyWithTheirOwner) {
    const SetIdCase& set_id = GetParam();
    REQUIRE_ROOT("an upload of another user's");
    REQUIRE_UNPRIVILEGED_USER();
    if (!set_id.may_chown && !MayDropChown())
        GTEST_SKIP() << "cannot drop CAP_CHOWN from the bounding set here";
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    ASSERT_EQ(mkdir(upload.c_str(), 0755), 0);
    ASSERT_TRUE(GiveTo(upload, AttackerId(), AttackerGroup()));
    ASSERT_TRUE(
        MakeFile(upload + "/prog.txt", UploadText, set_id.mode, AttackerId(), AttackerGroup()));
    ASSERT_EQ(StatusOf(upload + "/prog.txt").st_mode & 07777, set_id.mode);
    LaunchOptions options = In(upload);
    if (!set_id.may_chown)
        options.in_child = [] {
            if (prctl(PR_CAPBSET_DROP, CAP_CHOWN, 0, 0, 0) != 0)
                _exit(125);
        };

    ProgramResult run = RunProgram(VornakPath, {"prog.txt"}, options);

    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(ReadFile(upload + "/prog.txt"), ConvertedText(UploadText));
    const struct stat result = StatusOf(upload + "/prog.txt");
    if (set_id.may_chown) {
        EXPECT_EQ(result.st_uid, AttackerId());
        EXPECT_EQ(result.st_gid, AttackerGroup());
        EXPECT_EQ(result.st_mode & 07777, set_id.mode);
    } else {
        EXPECT_EQ(result.st_uid, 0u);
        EXPECT_EQ(result.st_mode & 07777, set_id.mode & 0777);
    }
    // Whatever the owner, a bit stays only with the owner or group it was set for.
    if (result.st_mode & S_ISUID) {
        EXPECT_EQ(result.st_uid, AttackerId());
    }
    if (result.st_mode & S_ISGID) {
        EXPECT_EQ(result.st_gid, AttackerGroup());
    }
    EXPECT_EQ(scratch.Entries(), Entries{"upload"});
    EXPECT_EQ(WorkingNamesIn(upload), Entries{});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SetIdBits,
    testing::Values(SetIdCase{.label = "SetUserIdWithChown", .mode = 04755, .may_chown = true},
                    SetIdCase{.label = "SetUserIdWithoutChown", .mode = 04755, .may_chown = false},
                    SetIdCase{.label = "SetGroupIdWithChown", .mode = 02755, .may_chown = true},
                    SetIdCase{
                        .label = "SetGroupIdWithoutChown", .mode = 02755, .may_chown = false}),
    [](const auto& info) { return std::string(info.param.label); });

// In a sticky directory of root's, a file at a name the run creates or replaces.
enum class Owner { Victim, Attacker, Root, DirectoryOwner };

// The directory's owner when it is not root: a fourth user.
constexpr uid_t DirectoryOwnerId = 4343;

struct StickyCase {
    const char* label;
    bool extractor;
    const char* planted; // at this name
    Owner owner;
    bool roots_directory = true; // else it belongs to DirectoryOwnerId
};

void PrintTo(const StickyCase& sticky, std::ostream* out) {
    *out << sticky.label;
}

class InAStickyDirectory : public testing::TestWithParam<StickyCase> {};

// Root's run on the attacker's report.txt removes only what the attacker could remove there: a
// third user's file stops the run with 005 and stays as it was, and so does the report; the
// attacker's own file, or root's, is cleared or replaced and the run completes.
TEST_P(InAStickyDirectory, RunRemovesOnlyWhatTheInputsOwnerCould) {
    const StickyCase& sticky = GetParam();
    REQUIRE_ROOT("a sticky directory with files of three users");
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    const std::string shared = scratch / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    if (!sticky.roots_directory) {
        ASSERT_TRUE(GiveTo(shared, DirectoryOwnerId, DirectoryOwnerId));
    }
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string description = "the attacker's tool\n";
    const std::string report = WithDescription(description);
    ASSERT_TRUE(MakeFile(shared + "/report.txt", report, 0644, AttackerId(), AttackerGroup()));
    uid_t owner = 0;
    gid_t group = 0;
    if (sticky.owner == Owner::Victim) {
        owner = VictimId;
        group = VictimGroup;
    } else if (sticky.owner == Owner::Attacker) {
        owner = AttackerId();
        group = AttackerGroup();
    } else if (sticky.owner == Owner::DirectoryOwner) {
        owner = group = DirectoryOwnerId;
    }
    const std::string planted = shared + "/" + sticky.planted;
    const std::string planted_bytes = "a file of someone else's\n";
    ASSERT_TRUE(MakeFile(planted, planted_bytes, 0644, owner, group));
    const TreeSnapshot before = SnapshotTree(shared);

    ProgramResult run =
        RunProgram(sticky.extractor ? QuibenPath : VornakPath, {"report.txt"}, In(shared));

    if (sticky.owner == Owner::Victim) {
        EXPECT_EQ(run.status, 5);
        EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output << run.console;
        EXPECT_EQ(SnapshotTree(shared), before);
        return;
    }
    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(WorkingNamesIn(shared), Entries{});
    if (sticky.extractor) {
        EXPECT_EQ(ReadFile(shared + "/report.txt"), report);
        EXPECT_EQ(ReadFile(shared + "/FILE_ID.DIZ"), ConvertedText(description));
    } else {
        EXPECT_EQ(ReadFile(shared + "/report.txt"), ConvertedText(report));
        EXPECT_EQ(StatusOf(shared + "/report.txt").st_uid, AttackerId());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plants, InAStickyDirectory,
    testing::Values(StickyCase{.label = "VictimsFileAtTheWorkingName",
                               .extractor = false,
                               .planted = "report.$$$",
                               .owner = Owner::Victim},
                    StickyCase{.label = "VictimsFileAtTheDescriptionsWorkingName",
                               .extractor = true,
                               .planted = "FILE_ID.$$$",
                               .owner = Owner::Victim},
                    StickyCase{.label = "VictimsDescription",
                               .extractor = true,
                               .planted = "FILE_ID.DIZ",
                               .owner = Owner::Victim},
                    StickyCase{.label = "AttackersStaleWorkingFile",
                               .extractor = false,
                               .planted = "report.$$$",
                               .owner = Owner::Attacker},
                    StickyCase{.label = "AttackersStaleDescriptionWorkingFile",
                               .extractor = true,
                               .planted = "FILE_ID.$$$",
                               .owner = Owner::Attacker},
                    StickyCase{.label = "AttackersOldDescription",
                               .extractor = true,
                               .planted = "FILE_ID.DIZ",
                               .owner = Owner::Attacker},
                    StickyCase{.label = "RootsStaleWorkingFile",
                               .extractor = false,
                               .planted = "report.$$$",
                               .owner = Owner::Root},
                    // In a directory of a fourth user's, root is only the running user, and the
                    // directory's owner may remove any file in it.
                    StickyCase{.label = "RootsStaleWorkingFileInAnotherUsersDirectory",
                               .extractor = false,
                               .planted = "report.$$$",
                               .owner = Owner::Root,
                               .roots_directory = false},
                    StickyCase{.label = "DirectoryOwnersDescription",
                               .extractor = true,
                               .planted = "FILE_ID.DIZ",
                               .owner = Owner::DirectoryOwner,
                               .roots_directory = false},
                    StickyCase{.label = "VictimsDescriptionInAnotherUsersDirectory",
                               .extractor = true,
                               .planted = "FILE_ID.DIZ",
                               .owner = Owner::Victim,
                               .roots_directory = false}),
    [](const auto& info) { return std::string(info.param.label); });

struct LimitedRun {
    const char* label;
    bool extractor;
};

void PrintTo(const LimitedRun& limited, std::ostream* out) {
    *out << limited.label;
}

class BeyondTheFileSizeLimit : public testing::TestWithParam<LimitedRun> {};

// A run stopped by `ulimit -f` (101) takes its working file away with it; the input and an old
// FILE_ID.DIZ stay whole, and nothing else is left.
TEST_P(BeyondTheFileSizeLimit, FailedRunLeavesNothingBehind) {
    const LimitedRun& limited = GetParam();
    ScratchDirectory scratch;
    const std::string text = LineFeedText(256 << 10, 3);
    WriteFile(scratch / "TEXT.TXT", limited.extractor ? WithDescription(text) : text);
    WriteFile(scratch / "FILE_ID.DIZ", "the old description\r\n");
    const TreeSnapshot before = SnapshotTree(scratch.path());
    LaunchOptions options = In(scratch);
    options.in_child = [] {
        const struct rlimit limit = {64 << 10, 64 << 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
    };

    ProgramResult run =
        RunProgram(limited.extractor ? QuibenPath : VornakPath, {"TEXT.TXT"}, options);

    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 101)) << run.output;
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Runs, BeyondTheFileSizeLimit,
                         testing::Values(LimitedRun{.label = "Conversion", .extractor = false},
                                         LimitedRun{.label = "Extraction", .extractor = true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// vornak as a user runs it: in a scratch directory, judged by the bytes and files it leaves.

#include "program_launch.h"
#include "runtime_error_line.h"
#include "shared_cases.h"
#include "tree_snapshot.h"
#include "unprivileged_user.h"
#include "volume_features.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

// Runs vornak in scratch directories and judges each run by its status, its output, its console
// text and the files it leaves. Conversions are compared with a literal tree, or with the bytes,
// mode and owner the result must have. Refusals and aborts are judged by two snapshots, taken
// after the preparation and after the run, which must be equal. The parameterized cases carry
// their preparation as a function, along with the user to run as and the volume feature it needs;
// where one of these is not to be had, the test is skipped.
TEST(VornakRun, ConvertsTheBytesInPlace) {
    ExpectRuns(RunCases, ConversionRuns(), AsListed);
}

// "{dir}" in an argument stands for the scratch directory's path.
std::string Expand(std::string text, const ScratchDirectory& scratch) {
    // Replaces the first "{dir}" only, whose length is the 5: with a scratch directory /tmp/x,
    // "{dir}/sub/TEXT.TXT" becomes "/tmp/x/sub/TEXT.TXT". Any other argument passes unchanged.
    if (std::size_t at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, scratch.path());
    return text;
}

// Each case compares the whole tree, so a working file left behind shows as an extra entry and a
// stale file taken by mistake as a missing one. The stale files tell which working name is used:
// the input's name up to its first dot, then ".$$$". NOTES.OLD.TXT therefore consumes NOTES.$$$,
// and README consumes README.$$$.
TEST(VornakRun, WorkingFileLiesBesideTheInputAndTheResultKeepsItsName) {
    const struct {
        const char* label;
        std::string argument;
        // `before` may leave directories out, since MakeTree makes those its names need; `after`
        // must list them as "<dir>", since the walk records them.
        TreeContents before, after;
    } cases[] = {
        {"in a subdirectory; a working name in the current directory is not touched",
         "sub/TEXT.TXT",
         {{"sub/TEXT.TXT", "a\nb"}, {"TEXT.$$$", "stale"}},
         {{"sub", "<dir>"}, {"sub/TEXT.TXT", "a\r\nb"}, {"TEXT.$$$", "stale"}}},
        {"an existing working file beside the input is consumed",
         "sub/TEXT.TXT",
         {{"sub/TEXT.TXT", "a\n"}, {"sub/TEXT.$$$", "stale working file, longer than the text"}},
         {{"sub", "<dir>"}, {"sub/TEXT.TXT", "a\r\n"}}},
        {"absolute path",
         "{dir}/sub/TEXT.TXT",
         {{"sub/TEXT.TXT", "a\n"}},
         {{"sub", "<dir>"}, {"sub/TEXT.TXT", "a\r\n"}}},
        {"no dot", "README", {{"README", "a\n"}, {"README.$$$", "stale"}}, {{"README", "a\r\n"}}},
        {"two dots keep the full name",
         "NOTES.OLD.TXT",
         {{"NOTES.OLD.TXT", "a\n"}, {"NOTES.$$$", "stale"}},
         {{"NOTES.OLD.TXT", "a\r\n"}}},
        {"long names are not shortened",
         "LONGNAME1.TEXT",
         {{"LONGNAME1.TEXT", "a\n"}},
         {{"LONGNAME1.TEXT", "a\r\n"}}},
        {"blanks in the name",
         "my notes.txt",
         {{"my notes.txt", "a\n"}},
         {{"my notes.txt", "a\r\n"}}},
        {"dot in the directory",
         "dir.d/file",
         {{"dir.d/file", "a\n"}},
         {{"dir.d", "<dir>"}, {"dir.d/file", "a\r\n"}}},
        {"dot file", ".profile", {{".profile", "a\n"}}, {{".profile", "a\r\n"}}},
        {"leading ./", "./TEXT.TXT", {{"TEXT.TXT", "a\n"}}, {{"TEXT.TXT", "a\r\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        MakeTree(scratch.path(), c.before);
        ProgramResult run = RunProgram(VornakPath, {Expand(c.argument, scratch)}, In(scratch));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.console, "");
        // Only the expected names are adapted to the volume; the tree that was read already has
        // them as the volume lists them.
        EXPECT_EQ(ContentsOfTree(scratch.path()), AsListed(c.after));
    }
}

using Prepare = std::function<void(const ScratchDirectory&)>;

// A failed assertion returns from this function only: it marks the test as failed, but the caller
// goes on.
void MakeLink(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
}

// Runs that must end at once with status 0 and a console line, leaving everything as it was.
struct Refusal {
    const char* label;
    Prepare prepare;
    std::string argument;
    std::string console;
    // The cases use designated initializers, which must follow the order of declaration, so user
    // comes before needs there too. A case that leaves both out runs as the test's own user on any
    // volume.
    RunAs user = RunAs::TestUser;
    std::optional<VolumeFeature> needs = {}; // what the volume must have for the preparation
};

// googletest finds this overload through the argument's type when it prints a parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.label;
}

class RefusedRun : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedRun, ChangesNothing) {
    const Refusal& c = GetParam();
    if (c.user == RunAs::Unprivileged)
        REQUIRE_UNPRIVILEGED_USER();
    // GTEST_SKIP returns from the function it stands in, so this check belongs in the test body
    // and not in a helper. A case without needs gives a null pointer and goes on.
    if (const char* lacking = c.needs ? WhyVolumeLacks(*c.needs) : nullptr)
        GTEST_SKIP() << lacking;
    ScratchDirectory scratch;
    c.prepare(scratch);
    // Taken after the preparation, so modes and owners set there are compared too: a run that
    // wrote the same bytes back under another mode would fail.
    const TreeSnapshot before = SnapshotTree(scratch.path());
    ProgramResult run = RunProgram(VornakPath, {c.argument}, In(scratch, c.user));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
    // The device lies outside the scratch directory, where the snapshots do not reach. It must
    // still be a character device, with no working file beside it.
    if (c.argument == "/dev/null") {
        struct stat status;
        ASSERT_EQ(stat("/dev/null", &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        EXPECT_FALSE(PathExists("/dev/null.$$$"));
    }
}

// The labels become parts of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    VornakRun, RefusedRun,
    testing::Values(Refusal{.label = "MissingFile",
                            .prepare = [](auto&) {},
                            .argument = "NONE.TXT",
                            .console = "\r\nFile not found: NONE.TXT\r\n"},
                    Refusal{.label = "MissingDirectory",
                            .prepare = [](auto&) {},
                            .argument = "none/TEXT.TXT",
                            .console = "\r\nFile not found: none/TEXT.TXT\r\n"},
                    Refusal{.label = "EmptyArgument",
                            .prepare = [](auto&) {},
                            .argument = "",
                            .console = "\r\nFile not found: \r\n"},
                    Refusal{.label = "Directory",
                            .prepare = [](auto& d) { mkdir((d / "DIR").c_str(), 0777); },
                            .argument = "DIR",
                            .console = "\r\nFile not found: DIR\r\n"},
                    Refusal{.label = "Fifo",
                            .prepare = [](auto& d) { mkfifo((d / "FIFO").c_str(), 0666); },
                            .argument = "FIFO",
                            .console = "\r\nFile not found: FIFO\r\n",
                            .needs = VolumeFeature::Fifos},
                    Refusal{.label = "CharacterDevice",
                            .prepare = [](auto&) {},
                            .argument = "/dev/null",
                            .console = "\r\nFile not found: /dev/null\r\n"},
                    Refusal{.label = "ReadOnlyFileForAnUnprivilegedUser",
                            .prepare =
                                [](auto& d) {
                                    WriteFile(d / "TEXT.TXT", "a\n");
                                    // The mode is set after the write, since a test that is not
                                    // root could not open a read-only file for writing. Root would
                                    // not be held back by 0444, hence the unprivileged user.
                                    chmod((d / "TEXT.TXT").c_str(), 0444);
                                },
                            .argument = "TEXT.TXT",
                            .console = "\r\nFile not found: TEXT.TXT\r\n",
                            .user = RunAs::Unprivileged},
                    Refusal{.label = "InputNamedLikeAWorkingFile",
                            .prepare = [](auto& d) { WriteFile(d / "TEXT.$$$", "a\n"); },
                            .argument = "TEXT.$$$",
                            .console = "\r\nInput is its own working file: TEXT.$$$\r\n"},
                    Refusal{.label = "HardLinkOfTheInputAtTheWorkingName",
                            .prepare =
                                [](auto& d) {
                                    // Both names lead to the same file, so emptying the working
                                    // file would empty the input. The names differ, so comparing
                                    // them would not reveal it.
                                    WriteFile(d / "TEXT.TXT", "a\n");
                                    ASSERT_EQ(
                                        link((d / "TEXT.TXT").c_str(), (d / "TEXT.$$$").c_str()),
                                        0);
                                },
                            .argument = "TEXT.TXT",
                            .console = "\r\nInput is its own working file: TEXT.TXT\r\n",
                            .needs = VolumeFeature::HardLinks},
                    Refusal{.label = "SymbolicLinkToTheInputAtTheWorkingName",
                            .prepare =
                                [](auto& d) {
                                    WriteFile(d / "TEXT.TXT", "a\n");
                                    // The relative target is resolved from the link's own
                                    // directory, where the input lies.
                                    MakeLink("TEXT.TXT", d / "TEXT.$$$");
                                },
                            .argument = "TEXT.TXT",
                            .console = "\r\nInput is its own working file: TEXT.TXT\r\n",
                            .needs = VolumeFeature::SymbolicLinks}),
    [](const auto& info) { return std::string(info.param.label); });

// The working file cannot be made: the run aborts with 005 as its status and the input stays.
struct CreateRefusal {
    const char* label;
    Prepare prepare;
    // The default is the input that RunWithWorkingFileBlocked writes itself; a case that names
    // another must make it in its preparation.
    std::string argument = "TEXT.TXT";
    RunAs user = RunAs::TestUser;
    std::optional<VolumeFeature> needs = {};
};

void PrintTo(const CreateRefusal& refusal, std::ostream* out) {
    *out << refusal.label;
}

// Carries the outcome out of the helper by value, since the scratch directory object ends there.
// Two such runs can thus be compared with each other.
struct WorkingFileRun {
    ProgramResult result;
    TreeSnapshot before, after;
};

// Writes a convertible input, lets the preparation block the working file, and takes a snapshot on
// each side of the run. It checks nothing itself, so a caller can also use it for a run that only
// serves as a reference.
WorkingFileRun RunWithWorkingFileBlocked(const Prepare& prepare, const std::string& argument,
                                         RunAs user) {
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", "a\n");
    // Sets the mode whatever the umask, so that another user may write the input. Otherwise the
    // run would end as in RefusedRun, with status 0 and "File not found", before it came to the
    // working file.
    chmod((scratch / "TEXT.TXT").c_str(), 0666);
    prepare(scratch);
    WorkingFileRun run;
    run.before = SnapshotTree(scratch.path());
    run.result = RunProgram(VornakPath, {argument}, In(scratch, user));
    run.after = SnapshotTree(scratch.path());
    return run;
}

// The reverse of a refusal: the status is 5, the message is in the output and the console stays
// empty. Equal snapshots show that both the input and whatever blocked the working name are as
// they were.
void ExpectAbortedWith005(const WorkingFileRun& run) {
    EXPECT_EQ(run.result.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.result.output, 5));
    EXPECT_EQ(run.result.console, "");
    EXPECT_EQ(run.after, run.before);
}

class WorkingFileThatCannotBeCreated : public testing::TestWithParam<CreateRefusal> {};

TEST_P(WorkingFileThatCannotBeCreated, AbortsWith005AtTheCreate) {
    const CreateRefusal& c = GetParam();
    if (c.user == RunAs::Unprivileged)
        REQUIRE_UNPRIVILEGED_USER();
    if (const char* lacking = c.needs ? WhyVolumeLacks(*c.needs) : nullptr)
        GTEST_SKIP() << lacking;
    const WorkingFileRun run = RunWithWorkingFileBlocked(c.prepare, c.argument, c.user);
    ExpectAbortedWith005(run);
    // Every such refusal comes from the create, so its line names the same place as a refusal
    // known to come from there.
    if (WhyVolumeLacks(VolumeFeature::SymbolicLinks))
        return;
    // The reference run needs symbolic links but neither root nor a second user, so it can be made
    // wherever links exist. Its link points at a name that does not exist.
    const WorkingFileRun dangling =
        RunWithWorkingFileBlocked([](auto& d) { MakeLink("created-through-link", d / "TEXT.$$$"); },
                                  "TEXT.TXT", RunAs::TestUser);
    // Compares the whole text, since status 5 alone would not tell a refusal at the create from
    // one raised elsewhere.
    EXPECT_EQ(run.result.output, dangling.result.output);
}

INSTANTIATE_TEST_SUITE_P(
    VornakRun, WorkingFileThatCannotBeCreated,
    testing::Values(
        CreateRefusal{.label = "ReadOnlyWorkingFile",
                      .prepare =
                          [](auto& d) {
                              WriteFile(d / "TEXT.$$$", "read-only working file");
                              // Last, since a test that is not root could not write to the file
                              // once it is read-only.
                              chmod((d / "TEXT.$$$").c_str(), 0444);
                          },
                      .user = RunAs::Unprivileged},
        CreateRefusal{.label = "DirectoryWithoutWritePermission",
                      .prepare =
                          [](auto& d) {
                              mkdir((d / "sub").c_str(), 0755);
                              WriteFile(d / "sub/TEXT.TXT", "a\n");
                              // The input stays writable for the other user, so that what stops
                              // the run is the directory and not the input.
                              chmod((d / "sub/TEXT.TXT").c_str(), 0666);
                              // The directory is closed last: before that, a test that is not root
                              // still has to create the input in it.
                              chmod((d / "sub").c_str(), 0555);
                          },
                      .argument = "sub/TEXT.TXT",
                      .user = RunAs::Unprivileged},
        CreateRefusal{.label = "SymbolicLinkToAnotherFile",
                      .prepare =
                          [](auto& d) {
                              // The victim's bytes are part of both snapshots, so a run that wrote
                              // through the link would be noticed.
                              WriteFile(d / "victim", "must stay");
                              MakeLink("victim", d / "TEXT.$$$");
                          },
                      .needs = VolumeFeature::SymbolicLinks},
        CreateRefusal{.label = "Directory",
                      .prepare = [](auto& d) { mkdir((d / "TEXT.$$$").c_str(), 0777); }},
        CreateRefusal{.label = "Fifo",
                      .prepare = [](auto& d) { mkfifo((d / "TEXT.$$$").c_str(), 0666); },
                      .needs = VolumeFeature::Fifos}),
    [](const auto& info) { return std::string(info.param.label); });

// The null device at the working name: the text would vanish into it, and the input with it.
// hostile_locks_test's Nodes/NodeAtACreatedName checks that the run never opens it.
TEST(VornakRun, CharacterDeviceAtTheWorkingNameAbortsWith005) {
    REQUIRE_ROOT("making a device node");
    REQUIRE_VOLUME(DeviceNodes);
    const WorkingFileRun run = RunWithWorkingFileBlocked(
        [](auto& d) {
            // Major 1, minor 3 is Linux's null device. A failed mknod leaves only this lambda; the
            // run then goes ahead with nothing in its way.
            ASSERT_EQ(mknod((d / "TEXT.$$$").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        },
        "TEXT.TXT", RunAs::TestUser);
    ExpectAbortedWith005(run);
}

// The mode the input is given and the umask the run inherits. A file merely created with the
// input's mode would lose the umask's bits: 0640 under 077 would come out as 0600.
struct PermissionCase {
    mode_t mode;
    mode_t umask;
};

// Gives the input this owner and group before the run and expects the same two after it. Ids other
// than the process's own need root, which the caller must have checked.
void ExpectPermissionsKept(const PermissionCase& c, uid_t owner, gid_t group) {
    SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << " umask " << c.umask);
    ScratchDirectory scratch;
    std::string name = scratch / "TEXT.TXT";
    WriteFile(name, "a\nb\n");
    // The mode can be set before the owner because the modes passed here have no set-id bits,
    // which a chown may clear.
    ASSERT_EQ(chmod(name.c_str(), c.mode), 0);
    ASSERT_EQ(chown(name.c_str(), owner, group), 0);
    // The umask belongs to the whole process and is inherited by a child. It is changed only
    // around the run and put back before the next assertion that could return early.
    mode_t saved = umask(c.umask);
    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch));
    umask(saved);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(name), "a\r\nb\r\n");
    struct stat status;
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    // The mask drops the file type and keeps the set-id and sticky bits, so a stray one of those
    // would fail as well.
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"TEXT.TXT"});
}

TEST(VornakRun, ResultKeepsThePermissionBitsOfTheInputWhateverTheUmask) {
    REQUIRE_VOLUME(Modes);
    // The umask would take bits from 0640, 0755 and 0660. The case 0604 under umask 0 looks for
    // the opposite: a working file created with wider bits would keep them.
    const PermissionCase cases[] = {
        {.mode = 0600, .umask = 022}, {.mode = 0640, .umask = 077}, {.mode = 0604, .umask = 0},
        {.mode = 0755, .umask = 077}, {.mode = 0660, .umask = 022},
    };
    // Giving the file to the process's own ids needs no root, so this test runs for any user.
    for (const PermissionCase& c : cases)
        ExpectPermissionsKept(c, geteuid(), getegid());
}

// Any other user is refused a read-only input (see RefusedRun); root converts it.
TEST(VornakRun, ResultOfAReadOnlyInputStaysReadOnly) {
    REQUIRE_ROOT("converting a read-only file");
    REQUIRE_VOLUME(Modes);
    // Mode 0444 must be on the result although the run had to write that file's bytes.
    ExpectPermissionsKept({.mode = 0444, .umask = 022}, geteuid(), getegid());
}

// Another owner and group, and root's own file in another group: the working file, root's as it
// is created, takes both.
TEST(VornakRun, ResultKeepsTheOwnerAndGroupOfTheInput) {
    REQUIRE_ROOT("giving the input to another user");
    REQUIRE_VOLUME(Owners);
    REQUIRE_VOLUME(Modes);
    ExpectPermissionsKept({.mode = 0660, .umask = 022}, 65534, 65534);
    // Here only the group differs from root's own, so a run that looked at the owner alone would
    // leave the wrong group.
    ExpectPermissionsKept({.mode = 0640, .umask = 022}, geteuid(), 65534);
}

// The writes of a run without CAP_FSETID clear the set-id bits of the working file; the copy
// just before the replace gives them back. Root's writes clear nothing, so as root the run goes
// as the unprivileged user, on that user's own file in that user's directory.
TEST(VornakRun, ResultOfTheUsersOwnSetIdInputKeepsItsBits) {
    const bool as_root = geteuid() == 0;
    if (as_root)
        REQUIRE_UNPRIVILEGED_USER();
    // As root these are the ids the child will run under; otherwise they are the process's own,
    // and the chown calls below change nothing that needs root.
    const uid_t owner = as_root ? TheUnprivilegedUser().uid : geteuid();
    const gid_t group = as_root ? TheUnprivilegedUser().gid : getegid();
    // The set-user-id bit alone, the set-group-id bit alone, and both together.
    for (mode_t mode : {04755, 02750, 06700}) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << mode);
        ScratchDirectory scratch;
        const std::string name = scratch / "TEXT.TXT";
        WriteFile(name, "a\nb\n");
        // The directory is handed over as well, since creating the working file and replacing the
        // input both take write permission on it.
        ASSERT_EQ(chown(scratch.path().c_str(), owner, group), 0);
        ASSERT_EQ(chown(name.c_str(), owner, group), 0);
        // Set after the chown, which may clear set-id bits: the other way round, 04755 could
        // already be 0755 before the run starts.
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
        ProgramResult run = RunProgram(
            VornakPath, {"TEXT.TXT"}, In(scratch, as_root ? RunAs::Unprivileged : RunAs::TestUser));
        EXPECT_EQ(run.status, 0) << run.output << run.console;
        EXPECT_EQ(ReadFile(name), "a\r\nb\r\n");
        struct stat status;
        ASSERT_EQ(stat(name.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(status.st_gid, group);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"TEXT.TXT"});
    }
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// Root's runs in an upload directory of another user's, who plants symbolic links, FIFOs and
// devices there: a link leads on only when it belongs to the running user or to the owner of what
// it leads to, and only regular files are ever opened.

#include "converter_model.h"
#include "hostile_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

// The secret lies in a directory only root may enter; its text would change if converted, and it
// holds a description that quiben would copy out.
const std::string SecretText = "root only\n@BEGIN_FILE_ID.DIZ\nthe secret description\n@END\n" +
                               std::string("more root-only lines\n");
const std::string UploadText = "the attacker's own upload\nsecond line\n";

// scratch/upload: the attacker's directory (0755) holding the attacker's upload.txt;
// scratch/secret: root's (0700), holding data.txt (0644, readable once inside).
struct UploadDirectory {
    ScratchDirectory scratch;
    std::string upload = scratch / "upload";
    std::string secret = scratch / "secret";

    testing::AssertionResult Make() {
        if (mkdir(upload.c_str(), 0755) != 0 || mkdir(secret.c_str(), 0700) != 0)
            return testing::AssertionFailure() << "cannot make the directories";
        if (auto given = GiveTo(upload, AttackerId(), AttackerGroup()); !given)
            return given;
        if (auto made = MakeFile(secret + "/data.txt", SecretText, 0644, 0, 0); !made)
            return made;
        return MakeFile(upload + "/upload.txt", UploadText, 0644, AttackerId(), AttackerGroup());
    }
    // A link the attacker made in the upload directory.
    testing::AssertionResult AttackersLink(const std::string& target, const std::string& name) {
        return MakeLink(target, upload + "/" + name, AttackerId(), AttackerGroup());
    }
};

struct Refusal {
    const char* label;
    bool extractor;
    std::vector<std::string> arguments;
    std::string refused; // the name the message shows
    // Plants the links, given the directory.
    std::function<testing::AssertionResult(UploadDirectory&)> plant;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.label;
}

class AnotherUsersLink : public testing::TestWithParam<Refusal> {};

// The name is not found, and nothing anywhere changes: not the secret, not the links, and no
// working file or FILE_ID.DIZ appears.
TEST_P(AnotherUsersLink, IsNotFollowedAndNothingChanges) {
    const Refusal& refusal = GetParam();
    REQUIRE_ROOT("a link of another user's in a directory of theirs");
    REQUIRE_UNPRIVILEGED_USER();
    UploadDirectory dir;
    ASSERT_TRUE(dir.Make());
    ASSERT_TRUE(refusal.plant(dir));
    const TreeSnapshot before = SnapshotTree(dir.scratch.path());

    ProgramResult run =
        RunProgram(refusal.extractor ? QuibenPath : VornakPath, refusal.arguments, In(dir.upload));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, refusal.extractor ? QuibenNotFound(refusal.refused)
                                             : VornakNotFound(refusal.refused));
    EXPECT_EQ(SnapshotTree(dir.scratch.path()), before);
}

testing::AssertionResult LinkToTheSecret(UploadDirectory& dir) {
    return dir.AttackersLink(dir.secret + "/data.txt", "link");
}

testing::AssertionResult LinkToTheSecretDirectory(UploadDirectory& dir) {
    return dir.AttackersLink(dir.secret, "dirlink");
}

INSTANTIATE_TEST_SUITE_P(
    Links, AnotherUsersLink,
    testing::Values(
        Refusal{.label = "InputToTheSecret",
                .extractor = false,
                .arguments = {"link"},
                .refused = "link",
                .plant = LinkToTheSecret},
        Refusal{.label = "DescriptionSourceToTheSecret",
                .extractor = true,
                .arguments = {"link"},
                .refused = "link",
                .plant = LinkToTheSecret},
        Refusal{.label = "AppendFileToTheSecret",
                .extractor = false,
                .arguments = {"upload.txt", "link", "/B"},
                .refused = "link",
                .plant = LinkToTheSecret},
        Refusal{.label = "DirectoryOfTheInputIntoTheSecretDirectory",
                .extractor = false,
                .arguments = {"dirlink/data.txt"},
                .refused = "dirlink/data.txt",
                .plant = LinkToTheSecretDirectory},
        Refusal{.label = "DirectoryOfTheDescriptionSourceIntoTheSecretDirectory",
                .extractor = true,
                .arguments = {"dirlink/data.txt"},
                .refused = "dirlink/data.txt",
                .plant = LinkToTheSecretDirectory},
        Refusal{.label = "DirectoryOfTheAppendFileIntoTheSecretDirectory",
                .extractor = false,
                .arguments = {"upload.txt", "dirlink/data.txt", "/E"},
                .refused = "dirlink/data.txt",
                .plant = LinkToTheSecretDirectory},
        // The directory hop is judged by the directory it leads to, whoever owns the file in it.
        Refusal{.label = "DirectoryIntoTheSecretDirectoryToAFileOfTheAttackers",
                .extractor = false,
                .arguments = {"dirlink/own.txt"},
                .refused = "dirlink/own.txt",
                .plant =
                    [](UploadDirectory& dir) {
                        if (auto made = MakeFile(dir.secret + "/own.txt", UploadText, 0644,
                                                 AttackerId(), AttackerGroup());
                            !made)
                            return made;
                        return LinkToTheSecretDirectory(dir);
                    }},
        // Each hop is judged by what the whole rest of the way leads to: root's own link on the
        // way does not vouch for the attacker's in front of it, nor the other way round.
        Refusal{.label = "InputThroughRootsOwnLinkBehindTheAttackers",
                .extractor = false,
                .arguments = {"link"},
                .refused = "link",
                .plant =
                    [](UploadDirectory& dir) {
                        if (auto made = MakeLink(dir.secret + "/data.txt",
                                                 dir.scratch / "roots-link", 0, 0);
                            !made)
                            return made;
                        return dir.AttackersLink(dir.scratch / "roots-link", "link");
                    }},
        Refusal{.label = "InputThroughTheAttackersLinkBehindRoots",
                .extractor = false,
                .arguments = {"roots-link"},
                .refused = "roots-link",
                .plant =
                    [](UploadDirectory& dir) {
                        if (auto made = LinkToTheSecret(dir); !made)
                            return made;
                        return MakeLink(dir.upload + "/link", dir.upload + "/roots-link", 0, 0);
                    }}),
    [](const auto& info) { return std::string(info.param.label); });

// A link that belongs to the running user, or to the owner of what it leads to, is followed; a
// link given as FILE then holds the converted text as a regular file, and what it led to stays.
TEST(FollowedLink, RootsOwnLinkToTheSecretIsConvertedInTheLinksPlace) {
    REQUIRE_ROOT("a root-only directory");
    REQUIRE_UNPRIVILEGED_USER();
    UploadDirectory dir;
    ASSERT_TRUE(dir.Make());
    ASSERT_TRUE(MakeLink(dir.secret + "/data.txt", dir.upload + "/roots-link", 0, 0));

    ProgramResult run = RunProgram(VornakPath, {"roots-link"}, In(dir.upload));

    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(run.console, "");
    const struct stat result = StatusOf(dir.upload + "/roots-link");
    EXPECT_TRUE(S_ISREG(result.st_mode));
    EXPECT_EQ(ReadFile(dir.upload + "/roots-link"), ConvertedText(SecretText));
    // The result takes the owner and mode of the file that was read.
    EXPECT_EQ(result.st_uid, 0u);
    EXPECT_EQ(result.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(dir.secret + "/data.txt"), SecretText);
    EXPECT_EQ(ContentsOfTree(dir.secret), (TreeContents{{"data.txt", SecretText}}));
}

struct OwnLink {
    const char* label;
    bool extractor;
    std::string argument;
    std::string converted = {}; // the file that then holds the converted upload, if any
};

void PrintTo(const OwnLink& link, std::ostream* out) {
    *out << link.label;
}

class AttackersLinkToTheirOwnFile : public testing::TestWithParam<OwnLink> {};

// The attacker's links that lead to the attacker's own files are followed by root's run: file,
// description source and directory alike.
TEST_P(AttackersLinkToTheirOwnFile, IsFollowed) {
    const OwnLink& link = GetParam();
    REQUIRE_ROOT("a link of another user's in a directory of theirs");
    REQUIRE_UNPRIVILEGED_USER();
    UploadDirectory dir;
    ASSERT_TRUE(dir.Make());
    const std::string upload = WithDescription(UploadText);
    ASSERT_TRUE(MakeFile(dir.upload + "/upload.txt", upload, 0640, AttackerId(), AttackerGroup()));
    ASSERT_TRUE(dir.AttackersLink("upload.txt", "link"));
    ASSERT_EQ(mkdir((dir.upload + "/own").c_str(), 0755), 0);
    ASSERT_TRUE(GiveTo(dir.upload + "/own", AttackerId(), AttackerGroup()));
    ASSERT_TRUE(MakeFile(dir.upload + "/own/f.txt", upload, 0640, AttackerId(), AttackerGroup()));
    ASSERT_TRUE(dir.AttackersLink("own", "dirlink"));

    ProgramResult run =
        RunProgram(link.extractor ? QuibenPath : VornakPath, {link.argument}, In(dir.upload));

    EXPECT_EQ(run.status, 0) << run.output << run.console;
    EXPECT_EQ(run.console, "");
    if (link.extractor) {
        EXPECT_EQ(ReadFile(dir.upload + "/FILE_ID.DIZ"), ConvertedText(UploadText));
    } else {
        const std::string converted = dir.upload + "/" + link.converted;
        EXPECT_EQ(ReadFile(converted), ConvertedText(upload));
        const struct stat result = StatusOf(converted);
        EXPECT_TRUE(S_ISREG(result.st_mode));
        EXPECT_EQ(result.st_uid, AttackerId());
        EXPECT_EQ(result.st_mode & 07777, 0640u);
        // What the link led to stays as it was.
        EXPECT_EQ(ReadFile(dir.upload + "/upload.txt"), upload);
    }
    EXPECT_EQ(WorkingNamesIn(dir.upload), Entries{});
    EXPECT_EQ(ReadFile(dir.secret + "/data.txt"), SecretText);
}

INSTANTIATE_TEST_SUITE_P(
    Links, AttackersLinkToTheirOwnFile,
    testing::Values(
        OwnLink{.label = "Input", .extractor = false, .argument = "link", .converted = "link"},
        OwnLink{.label = "DescriptionSource", .extractor = true, .argument = "link"},
        OwnLink{.label = "DirectoryOfTheInput",
                .extractor = false,
                .argument = "dirlink/f.txt",
                .converted = "own/f.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// An unprivileged user's own links keep working for that user.
TEST(FollowedLink, UsersOwnLinkToTheirOwnFile) {
    REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir((scratch / "sub").c_str(), 0755), 0);
    ASSERT_TRUE(MakeFile(scratch / "sub/f.txt", UploadText, 0644, AttackerId(), AttackerGroup()));
    ASSERT_TRUE(GiveTo(scratch / "sub", AttackerId(), AttackerGroup()));
    ASSERT_TRUE(MakeLink("sub", scratch / "dirlink", AttackerId(), AttackerGroup()));
    ASSERT_TRUE(MakeLink("sub/f.txt", scratch / "link", AttackerId(), AttackerGroup()));

    ProgramResult through_directory =
        RunProgram(VornakPath, {"dirlink/f.txt"}, In(scratch, RunAs::Unprivileged));
    ProgramResult through_link = RunProgram(VornakPath, {"link"}, In(scratch, RunAs::Unprivileged));

    EXPECT_EQ(through_directory.status, 0) << through_directory.output;
    EXPECT_EQ(through_directory.console, "");
    EXPECT_EQ(ReadFile(scratch / "sub/f.txt"), ConvertedText(UploadText));
    EXPECT_EQ(through_link.status, 0) << through_link.output;
    EXPECT_EQ(through_link.console, "");
    EXPECT_EQ(ReadFile(scratch / "link"), ConvertedText(UploadText));
}

// The attacker flips a directory of the input's path between a real directory of theirs and a
// link into the root-only directory, each time in one exchange, while root runs on
// `swapdir/data.txt`. Whichever side wins each time, the secret never changes and nothing
// appears beside it; each run converts the attacker's own file, finds no file, or stops with a
// runtime error.
TEST(SwappedDirectory, SecretNeverChangesWhileTheAttackerExchangesADirectoryWithALink) {
    REQUIRE_ROOT("root's run against another user's names");
    REQUIRE_UNPRIVILEGED_USER();
    UploadDirectory dir;
    ASSERT_TRUE(dir.Make());
    ASSERT_TRUE(MakeFile(dir.secret + "/data.txt", SecretText, 0640, 0, 0));
    const std::string own = LineFeedText(200 << 10, 5);
    ASSERT_EQ(mkdir((dir.upload + "/swapdir").c_str(), 0755), 0);
    ASSERT_TRUE(GiveTo(dir.upload + "/swapdir", AttackerId(), AttackerGroup()));
    ASSERT_TRUE(
        MakeFile(dir.upload + "/swapdir/data.txt", own, 0644, AttackerId(), AttackerGroup()));
    ASSERT_TRUE(dir.AttackersLink(dir.secret, "swaplink"));
    const TreeSnapshot secret_before = SnapshotTree(dir.secret);

    Exchanger swapper(dir.upload, "swapdir", "swaplink");
    ASSERT_TRUE(swapper.started());

    constexpr int Runs = 30;
    int converted = 0, not_found = 0, runtime_errors = 0;
    for (int i = 0; i < Runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        ProgramResult run = RunProgram(VornakPath, {"swapdir/data.txt"}, In(dir.upload));
        if (run.status == 0 && run.output.empty() && run.console.empty()) {
            ++converted;
        } else if (run.status == 0 && run.output.empty() &&
                   run.console == VornakNotFound("swapdir/data.txt")) {
            ++not_found;
        } else {
            EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5) || IsRuntimeErrorLine(run.output, 2) ||
                        IsRuntimeErrorLine(run.output, 3))
                << "status " << run.status << ", output \"" << run.output << "\", console \""
                << run.console << "\"";
            ++runtime_errors;
        }
        ASSERT_EQ(SnapshotTree(dir.secret), secret_before);
    }
    swapper.Stop();

    // The attacker's directory is under one of the two names: its file is whole, and no working
    // file was left in it.
    const std::string real = S_ISDIR(StatusOf(dir.upload + "/swapdir").st_mode)
                                 ? dir.upload + "/swapdir"
                                 : dir.upload + "/swaplink";
    EXPECT_EQ(ContentsOfTree(real).size(), 1u);
    const std::string now = ReadFile(real + "/data.txt");
    EXPECT_TRUE(now == own || now == ConvertedText(own)) << now.size() << " bytes";
    std::cout << Runs << " runs: " << converted << " converted the attacker's file, " << not_found
              << " found no file, " << runtime_errors << " stopped with a runtime error\n";
}

// A FIFO or a character device (like the null device), named directly or through the running
// user's own link: the probe learns the type without opening it, the name is not found, and the
// node sees no open.
enum class Node { Fifo, Device };

struct SpecialFile {
    std::string label;
    bool extractor;
    Node node;
    bool through_link;
    bool append = false; // vornak's APPEND-FILE, beside a regular FILE
};

void PrintTo(const SpecialFile& special, std::ostream* out) {
    *out << special.label;
}

class NotARegularFile : public testing::TestWithParam<SpecialFile> {};

TEST_P(NotARegularFile, IsNotFoundAndNeverOpened) {
    const SpecialFile& special = GetParam();
    if (special.node == Node::Device)
        REQUIRE_ROOT("making a device node");
    ScratchDirectory scratch;
    const std::string node = scratch / "node";
    if (special.node == Node::Fifo) {
        ASSERT_EQ(mkfifo(node.c_str(), 0666), 0) << std::strerror(errno);
    } else if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    ASSERT_EQ(symlink("node", (scratch / "link").c_str()), 0);
    const std::string name = special.through_link ? "link" : "node";
    WriteFile(scratch / "TEXT.TXT", UploadText);
    const std::vector<std::string> arguments =
        special.append ? std::vector<std::string>{"TEXT.TXT", name, "/B"}
                       : std::vector<std::string>{name};
    // The watch is set up by name: the test never opens the node itself.
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0) << std::strerror(errno);
    ASSERT_GE(inotify_add_watch(events, node.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0)
        << std::strerror(errno);
    const TreeSnapshot before = SnapshotTree(scratch.path());

    ProgramResult run =
        RunProgram(special.extractor ? QuibenPath : VornakPath, arguments, In(scratch.path()));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, special.extractor ? QuibenNotFound(name) : VornakNotFound(name));
    alignas(inotify_event) char buffer[4096];
    const ssize_t seen = read(events, buffer, sizeof buffer);
    EXPECT_EQ(seen, -1) << "the run opened or used the node";
    EXPECT_EQ(errno, EAGAIN);
    close(events);
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
}

// Each program, each kind of node, named directly and through the running user's own link; and
// vornak's APPEND-FILE.
std::vector<SpecialFile> SpecialFiles() {
    std::vector<SpecialFile> files;
    for (bool extractor : {false, true})
        for (Node node : {Node::Fifo, Node::Device})
            for (bool through_link : {false, true})
                files.push_back({.label = std::string(extractor ? "Quiben" : "Vornak") +
                                          (node == Node::Fifo ? "Fifo" : "Device") +
                                          (through_link ? "ThroughOwnLink" : ""),
                                 .extractor = extractor,
                                 .node = node,
                                 .through_link = through_link});
    files.push_back({.label = "VornakAppendFileFifo",
                     .extractor = false,
                     .node = Node::Fifo,
                     .through_link = false,
                     .append = true});
    files.push_back({.label = "VornakAppendFileDeviceThroughOwnLink",
                     .extractor = false,
                     .node = Node::Device,
                     .through_link = true,
                     .append = true});
    return files;
}

INSTANTIATE_TEST_SUITE_P(Nodes, NotARegularFile, testing::ValuesIn(SpecialFiles()),
                         [](const auto& info) { return info.param.label; });

} // namespace

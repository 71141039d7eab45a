// SPDX-License-Identifier: BSD-2-Clause
// Runs that share files with other runs and other users: parallel runs on one file or one working
// name, files planted at the names a run creates, names swapped while a run goes on, and the
// limits and signals that must end a run with its own number.

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"
#include "volume_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Entries = std::vector<std::string>;

// A run that lost a race ends with "Runtime error 005"; every other run completes.
::testing::AssertionResult CompletedOrRefused(const ProgramResult& run) {
    if (run.status == 0 && run.output.empty())
        return ::testing::AssertionSuccess();
    if (run.status == 5 && IsRuntimeErrorLine(run.output, 5))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << run.status << ", output \"" << run.output
                                         << "\", console \"" << run.console << "\"";
}

struct Race {
    const char* label;
    bool extractor;
    std::vector<std::string> inputs; // one run per entry
};

void PrintTo(const Race& race, std::ostream* out) {
    *out << race.label;
}

class ParallelRuns : public testing::TestWithParam<Race> {};

// Runs started together on files that meet in one name. Afterwards each file the user had is
// there, as it was or converted; nothing is left under a working name; FILE_ID.DIZ holds one
// whole description.
TEST_P(ParallelRuns, NoFileIsLostOrMixed) {
    const Race& race = GetParam();
    constexpr int Tries = 60;
    ScratchDirectory scratch;
    // Long enough that the runs overlap; each file differs, so that a mix shows.
    std::vector<std::string> texts, descriptions;
    for (const std::string& input : race.inputs) {
        const auto first = std::find(race.inputs.begin(), race.inputs.end(), input);
        descriptions.push_back(
            LineFeedText(96 << 10, static_cast<unsigned>(first - race.inputs.begin() + 1)));
        texts.push_back(race.extractor ? "@BEGIN_FILE_ID.DIZ" + descriptions.back() + "@END"
                                       : descriptions.back());
    }
    int refused = 0;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        for (std::size_t i = 0; i < race.inputs.size(); ++i)
            WriteFile(scratch / race.inputs[i], texts[i]);
        unlink((scratch / "FILE_ID.DIZ").c_str());
        std::vector<std::unique_ptr<RunningProgram>> runs;
        for (const std::string& input : race.inputs)
            runs.push_back(std::make_unique<RunningProgram>(
                race.extractor ? QuibenPath : VornakPath, Entries{input}, In(scratch.path())));
        for (auto& running : runs) {
            ProgramResult run = running->Wait();
            EXPECT_TRUE(CompletedOrRefused(run));
            refused += run.status == 5;
        }
        Entries expected = race.inputs;
        if (race.extractor)
            expected.push_back("FILE_ID.DIZ");
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(scratch.Entries(), AsListed(expected));
        for (std::size_t i = 0; i < race.inputs.size(); ++i) {
            const std::string now = ReadFile(scratch / race.inputs[i]);
            EXPECT_TRUE(now == texts[i] || now == ConvertedText(texts[i]))
                << race.inputs[i] << " holds " << now.size() << " bytes of something else";
        }
        if (race.extractor) {
            const std::string description = ReadFile(scratch / "FILE_ID.DIZ");
            bool whole = false;
            for (const std::string& one : descriptions)
                whole = whole || description == ConvertedText(one);
            EXPECT_TRUE(whole) << "FILE_ID.DIZ holds " << description.size()
                               << " bytes that are no one description";
        }
        if (HasFatalFailure() || HasFailure())
            break;
    }
    std::cout << race.label << ": " << Tries << " tries of " << race.inputs.size() << " runs, "
              << refused << " runs refused with 005\n";
    RecordProperty("refused_runs", refused);
}

INSTANTIATE_TEST_SUITE_P(Races, ParallelRuns,
                         testing::Values(Race{.label = "TwoRunsOnOneFile",
                                              .extractor = false,
                                              .inputs = {"f.txt", "f.txt"}},
                                         Race{.label = "ThreeRunsOnOneFile",
                                              .extractor = false,
                                              .inputs = {"f.txt", "f.txt", "f.txt"}},
                                         Race{.label = "TwoInputsSharingAWorkingName",
                                              .extractor = false,
                                              .inputs = {"notes.txt", "notes.md"}},
                                         Race{.label = "TwoExtractionsInOneDirectory",
                                              .extractor = true,
                                              .inputs = {"a.txt", "b.txt"}}),
                         [](const auto& info) { return std::string(info.param.label); });

struct CreatedName {
    const char* label;
    bool extractor;
    const char* name; // the file the run creates
};

const CreatedName CreatedNames[] = {
    {.label = "WorkingFile", .extractor = false, .name = "UPLOAD.$$$"},
    {.label = "DescriptionFile", .extractor = true, .name = "FILE_ID.DIZ"},
};

void PrintTo(const CreatedName& created, std::ostream* out) {
    *out << created.label;
}

std::string UploadText(const CreatedName& created) {
    const std::string text = LineFeedText(5000, 7);
    return created.extractor ? "@BEGIN_FILE_ID.DIZ" + text + "@END" : text;
}

class PlantedAtTheCreatedName : public testing::TestWithParam<CreatedName> {};

// A hard link at the created name to a private file elsewhere: the run replaces the link and
// leaves the file, its mode and its owner alone, even when root runs in another user's upload
// directory.
TEST_P(PlantedAtTheCreatedName, HardLinkedFileKeepsItsBytesModeAndOwner) {
    const CreatedName& created = GetParam();
    REQUIRE_VOLUME(HardLinks);
    ScratchDirectory scratch;
    const std::string upload = scratch / "upload";
    const std::string private_file = scratch / "private";
    ASSERT_EQ(mkdir(upload.c_str(), 0755), 0);
    WriteFile(private_file, "private bytes\n");
    ASSERT_EQ(chmod(private_file.c_str(), 0600), 0);
    WriteFile(upload + "/UPLOAD.TXT", UploadText(created));
    ASSERT_EQ(link(private_file.c_str(), (upload + "/" + created.name).c_str()), 0);
    if (WhyNoUnprivilegedUser() == nullptr && TheUnprivilegedUser().switches) {
        const UnprivilegedUser& user = TheUnprivilegedUser();
        ASSERT_EQ(chown(upload.c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(chown((upload + "/UPLOAD.TXT").c_str(), user.uid, user.gid), 0);
    }
    const struct stat before = StatusOf(private_file);

    ProgramResult run =
        RunProgram(created.extractor ? QuibenPath : VornakPath, {"UPLOAD.TXT"}, In(upload));

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(private_file), "private bytes\n");
    const struct stat after = StatusOf(private_file);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_nlink, 1u) << "the link was not replaced";
    const std::string text = UploadText(created);
    EXPECT_EQ(ReadFile(upload + "/" + (created.extractor ? "FILE_ID.DIZ" : "UPLOAD.TXT")),
              ConvertedText(created.extractor ? LineFeedText(5000, 7) : text));
}

// A file that someone else put at the created name and keeps open: what the run writes never
// reaches that handle.
TEST_P(PlantedAtTheCreatedName, HandleKeptOpenOnAPlantedFileSeesNothing) {
    const CreatedName& created = GetParam();
    ScratchDirectory scratch;
    WriteFile(scratch / "UPLOAD.TXT", UploadText(created));
    WriteFile(scratch / created.name, "");
    ASSERT_EQ(chmod((scratch / created.name).c_str(), 0666), 0);
    const int planted = open((scratch / created.name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(planted, 0);

    ProgramResult run =
        RunProgram(created.extractor ? QuibenPath : VornakPath, {"UPLOAD.TXT"}, In(scratch.path()));

    EXPECT_EQ(run.status, 0) << run.output;
    char byte;
    EXPECT_EQ(pread(planted, &byte, 1, 0), 0) << "the run's bytes reached the planted file";
    close(planted);
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedAtTheCreatedName, testing::ValuesIn(CreatedNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Something planted where a program creates its file that the run may not replace: a link
// pointing elsewhere, a FIFO that would stall the run or hand its text to whoever reads it, a
// read-only file the running user may not write. The run stops with 005, and what was planted,
// and what it points at, stay as they were.
enum class Plant { LinkToAFile, DanglingLink, Fifo, FifoWithAReader, ReadOnlyFile };

struct RefusedPlant {
    std::string label;
    CreatedName created;
    Plant plant;
};

void PrintTo(const RefusedPlant& refused, std::ostream* out) {
    *out << refused.label;
}

class RefusedAtTheCreatedName : public testing::TestWithParam<RefusedPlant> {};

TEST_P(RefusedAtTheCreatedName, StopsWith005AndNothingElseIsTouched) {
    const RefusedPlant& refused = GetParam();
    const CreatedName& created = refused.created;
    // Root may write any file: a read-only one refuses only another user.
    const RunAs user = refused.plant == Plant::ReadOnlyFile ? RunAs::Unprivileged : RunAs::TestUser;
    if (user == RunAs::Unprivileged)
        REQUIRE_UNPRIVILEGED_USER();
    if (refused.plant == Plant::LinkToAFile || refused.plant == Plant::DanglingLink) {
        REQUIRE_VOLUME(SymbolicLinks);
    } else if (refused.plant == Plant::Fifo || refused.plant == Plant::FifoWithAReader) {
        REQUIRE_VOLUME(Fifos);
    }
    ScratchDirectory scratch;
    const std::string work = scratch / "work";
    const std::string elsewhere = scratch / "elsewhere";
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
    WriteFile(work + "/UPLOAD.TXT", UploadText(created));
    ASSERT_EQ(chmod((work + "/UPLOAD.TXT").c_str(), 0666), 0); // the probe wants to write it too
    const std::string plant_name = work + "/" + created.name;
    const std::string target = elsewhere + "/precious";
    if (refused.plant == Plant::LinkToAFile)
        WriteFile(target, "precious bytes of another file\n");
    if (refused.plant == Plant::LinkToAFile || refused.plant == Plant::DanglingLink) {
        ASSERT_EQ(symlink(target.c_str(), plant_name.c_str()), 0);
    } else if (refused.plant == Plant::ReadOnlyFile) {
        WriteFile(plant_name, "an older file at the name\n");
        ASSERT_EQ(chmod(plant_name.c_str(), 0444), 0);
    } else {
        ASSERT_EQ(mkfifo(plant_name.c_str(), 0622), 0);
    }
    int reader = -1;
    if (refused.plant == Plant::FifoWithAReader) {
        reader = open(plant_name.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }
    const TreeSnapshot before = SnapshotTree(scratch.path());

    RunningProgram running(created.extractor ? QuibenPath : VornakPath, {"UPLOAD.TXT"},
                           In(work, user));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running.Ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(running.Ended()) << "the run stalled on what was planted";
    ProgramResult run = running.Wait();

    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsRuntimeErrorLine(run.output, 5)) << run.output;
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
    if (reader >= 0) {
        char byte;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the text went into the FIFO";
        close(reader);
    }
}

std::vector<RefusedPlant> RefusedPlants() {
    const struct {
        const char* label;
        Plant plant;
    } plants[] = {
        {"LinkToAFile", Plant::LinkToAFile},
        {"DanglingLink", Plant::DanglingLink},
        {"Fifo", Plant::Fifo},
        {"FifoWithAReader", Plant::FifoWithAReader},
        {"ReadOnlyFile", Plant::ReadOnlyFile},
    };
    std::vector<RefusedPlant> refused;
    for (const CreatedName& created : CreatedNames)
        for (const auto& plant : plants)
            refused.push_back({std::string(created.label) + plant.label, created, plant.plant});
    return refused;
}

INSTANTIATE_TEST_SUITE_P(Plants, RefusedAtTheCreatedName, testing::ValuesIn(RefusedPlants()),
                         [](const auto& info) { return info.param.label; });

// Another user's process that flips names while root runs: the input itself, or a directory on
// its path, changes between the user's own file and a link into a directory only root may read.
struct Swap {
    const char* label;
    bool swap_directory; // else the input file
};

void PrintTo(const Swap& swap, std::ostream* out) {
    *out << swap.label;
}

class SwappedDuringTheRun : public testing::TestWithParam<Swap> {};

// A child that takes the user's identity and flips `name` back and forth between `first` and
// `second`, each put in place by one rename, until it is killed.
pid_t StartFlipping(const std::string& name, const std::string& first, const std::string& second) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!BecomeUnprivilegedUser())
            _exit(1);
        const std::string spare = name + ".spare";
        for (unsigned flip = 0;; ++flip) {
            const std::string& source = flip % 2 ? second : first;
            (void)unlink(spare.c_str());
            struct stat status;
            if (lstat(source.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
                char target[4096];
                ssize_t length = readlink(source.c_str(), target, sizeof target - 1);
                if (length <= 0)
                    continue;
                target[length] = '\0';
                (void)symlink(target, spare.c_str());
            } else {
                (void)link(source.c_str(), spare.c_str());
            }
            (void)rename(spare.c_str(), name.c_str());
        }
    }
    return pid;
}

bool ReadableBy(const struct stat& status, const UnprivilegedUser& user) {
    if (status.st_uid == user.uid)
        return status.st_mode & S_IRUSR;
    if (status.st_gid == user.gid)
        return status.st_mode & S_IRGRP;
    return status.st_mode & S_IROTH;
}

// Regular files under a directory (not following links), by path.
void CollectFiles(const std::string& directory, std::vector<std::string>& files) {
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = directory + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            CollectFiles(path, files);
        else if (S_ISREG(status.st_mode))
            files.push_back(path);
    }
    closedir(listing);
}

TEST_P(SwappedDuringTheRun, NoRootOnlyByteReachesTheUserAndNoRunSplits) {
    const Swap& swap = GetParam();
    REQUIRE_ROOT("root's run against another user's names");
    REQUIRE_UNPRIVILEGED_USER();
    const UnprivilegedUser& user = TheUnprivilegedUser();
    ScratchDirectory scratch;
    const std::string secret_directory = scratch / "root-only";
    const std::string user_directory = scratch / "user";
    ASSERT_EQ(mkdir(secret_directory.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(user_directory.c_str(), 0755), 0);
    ASSERT_EQ(chown(user_directory.c_str(), user.uid, user.gid), 0);
    const std::string secret_text = "SECRET line\n" + LineFeedText(20000, 3);
    const std::string own_text = LineFeedText(20000, 4);
    WriteFile(secret_directory + "/f.txt", secret_text);
    ASSERT_EQ(chmod((secret_directory + "/f.txt").c_str(), 0600), 0);

    // The names the user flips between, and the argument root's runs are given.
    std::string name, first, second, argument;
    if (swap.swap_directory) {
        const std::string own_directory = user_directory + "/own";
        ASSERT_EQ(mkdir(own_directory.c_str(), 0777), 0);
        WriteFile(own_directory + "/f.txt", own_text);
        ASSERT_EQ(symlink(secret_directory.c_str(), (user_directory + "/link").c_str()), 0);
        ASSERT_EQ(chown(own_directory.c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(chown((own_directory + "/f.txt").c_str(), user.uid, user.gid), 0);
        // The directory on the path is a link of the user's that points at the user's own
        // directory or at the root-only one: a directory cannot be hard-linked.
        name = user_directory + "/d";
        first = user_directory + "/own-link";
        second = user_directory + "/link";
        argument = "user/d/f.txt";
        ASSERT_EQ(symlink(own_directory.c_str(), first.c_str()), 0);
        ASSERT_EQ(symlink(own_directory.c_str(), name.c_str()), 0);
    } else {
        WriteFile(user_directory + "/own", own_text);
        ASSERT_EQ(chown((user_directory + "/own").c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(
            symlink((secret_directory + "/f.txt").c_str(), (user_directory + "/link").c_str()), 0);
        name = user_directory + "/f.txt";
        first = user_directory + "/own";
        second = user_directory + "/link";
        argument = "user/f.txt";
        ASSERT_EQ(link(first.c_str(), name.c_str()), 0);
    }

    // After each run the user stops flipping for a moment and looks at everything in reach:
    // only root may read what came from the root-only file.
    auto nothing_leaked = [&] {
        std::vector<std::string> files;
        CollectFiles(user_directory, files);
        for (const std::string& file : files)
            if (ReadableBy(StatusOf(file), user) &&
                ReadFile(file).find("SECRET") != std::string::npos)
                return ::testing::AssertionFailure()
                       << file << " holds root-only bytes and the user may read it";
        return ::testing::AssertionSuccess();
    };
    const pid_t flipper = StartFlipping(name, first, second);
    ASSERT_GT(flipper, 0);
    // However the test ends, the flipping ends with it.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{flipper};
    constexpr int Runs = 200;
    for (int run = 0; run < Runs; ++run) {
        ProgramResult result = RunProgram(VornakPath, {argument}, In(scratch.path()));
        // The run may find its input replaced at the end, and then stops with 005.
        EXPECT_TRUE(result.status == 0 || result.status == 5)
            << "status " << result.status << " " << result.output;
        kill(flipper, SIGSTOP);
        int status = 0;
        waitpid(flipper, &status, WUNTRACED);
        const ::testing::AssertionResult leaked = nothing_leaked();
        kill(flipper, SIGCONT);
        ASSERT_TRUE(leaked) << "after run " << run;
    }

    std::vector<std::string> files;
    // The root-only directory holds its one file, with its owner and mode.
    files.clear();
    CollectFiles(secret_directory, files);
    ASSERT_EQ(files, std::vector<std::string>{secret_directory + "/f.txt"})
        << "a run left work in the root-only directory";
    const struct stat secret = StatusOf(secret_directory + "/f.txt");
    EXPECT_EQ(secret.st_uid, 0u);
    EXPECT_EQ(secret.st_mode & 07777, 0600u);
    const std::string now = ReadFile(secret_directory + "/f.txt");
    EXPECT_TRUE(now == secret_text || now == ConvertedText(secret_text));
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedDuringTheRun,
                         testing::Values(Swap{.label = "Input", .swap_directory = false},
                                         Swap{.label = "Directory", .swap_directory = true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A file-size limit below the output is a full disk (101), not a kill by SIGXFSZ; the input stays.
TEST(Limits, FileSizeLimitBelowTheOutputIs101) {
    for (const CreatedName& created : CreatedNames) {
        SCOPED_TRACE(created.label);
        ScratchDirectory scratch;
        const std::string text = LineFeedText(256 << 10);
        const std::string input = created.extractor ? "@BEGIN_FILE_ID.DIZ" + text + "@END" : text;
        WriteFile(scratch / "UPLOAD.TXT", input);
        LaunchOptions options = In(scratch.path());
        options.in_child = [] {
            const struct rlimit limit = {64 << 10, 64 << 10};
            setrlimit(RLIMIT_FSIZE, &limit);
        };

        ProgramResult run =
            RunProgram(created.extractor ? QuibenPath : VornakPath, {"UPLOAD.TXT"}, options);

        EXPECT_EQ(run.status, 101);
        EXPECT_TRUE(IsRuntimeErrorLine(run.output, 101)) << run.output;
        EXPECT_EQ(ReadFile(scratch / "UPLOAD.TXT"), input);
    }
}

// A failing run whose standard output is a pipe nobody reads still ends with its own number.
TEST(Limits, ClosedPipeOnStandardOutputKeepsTheFailuresNumber) {
    for (const CreatedName& created : CreatedNames) {
        SCOPED_TRACE(created.label);
        ScratchDirectory scratch;
        WriteFile(scratch / "UPLOAD.TXT", UploadText(created));
        ASSERT_EQ(mkdir((scratch / created.name).c_str(), 0755), 0); // the create fails: 005
        LaunchOptions options = In(scratch.path());
        options.in_child = [] {
            int ends[2];
            if (pipe(ends) != 0)
                _exit(125);
            close(ends[0]);
            dup2(ends[1], 1);
            close(ends[1]);
        };

        ProgramResult run =
            RunProgram(created.extractor ? QuibenPath : VornakPath, {"UPLOAD.TXT"}, options);

        EXPECT_EQ(run.status, 5);
    }
}

// Names at the host's path limit (4095 bytes). The working name adds ".$$$" in place of the
// extension; where that no longer fits, the run stops with 3 and nothing anywhere changes, above
// all not the files that bear the working name cut to the limit.
TEST(PathLimit, WorkingNamesAreNeverCut) {
    constexpr std::size_t Limit = 4095;
    constexpr std::size_t Component = 250;
    constexpr int Depth = 16; // 16 × 251 bytes of directories, then the file's own name
    ScratchDirectory scratch;
    // Every level is reached through the handle of the one above: the absolute paths down
    // there are longer than the host takes.
    std::vector<int> levels{open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(levels.back(), 0);
    std::string directories;
    auto component = [](int level) {
        return std::string(Component, static_cast<char>('a' + level));
    };
    for (int level = 0; level < Depth; ++level) {
        ASSERT_EQ(mkdirat(levels.back(), component(level).c_str(), 0755), 0);
        levels.push_back(
            openat(levels.back(), component(level).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(levels.back(), 0);
        directories += component(level) + "/";
    }
    const int deepest = levels.back();
    auto read_at = [&](const std::string& name) {
        std::string bytes;
        int fd = openat(deepest, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::string("<missing>");
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        return bytes;
    };
    auto write_at = [&](const std::string& name, const std::string& bytes) {
        int fd = openat(deepest, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.size();
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    };
    const std::string text = "one\ntwo\n";
    for (std::size_t length = Limit - 4; length <= Limit; ++length) {
        for (const char* extension : {"", ".t"}) {
            const std::size_t base_length = length - directories.size();
            const std::string base = std::string(base_length - std::strlen(extension), 'n');
            const std::string file = base + extension;
            const std::string working = base + ".$$$";
            const bool fits = directories.size() + working.size() <= Limit;
            SCOPED_TRACE(std::to_string(length) + " bytes, extension \"" + extension + "\"");
            write_at(file, text);
            // What the working name would be if it were cut to the limit: it must stay untouched.
            const std::string cut = working.substr(0, Limit - directories.size());
            if (!fits && cut != file)
                write_at(cut, "another file\n");

            ProgramResult run = RunProgram(VornakPath, {directories + file}, In(scratch.path()));

            EXPECT_EQ(run.status, fits ? 0 : 3) << run.console;
            EXPECT_EQ(run.console.find("own working file"), std::string::npos) << run.console;
            EXPECT_EQ(read_at(file), fits ? ConvertedText(text) : text);
            EXPECT_EQ(read_at(working), "<missing>");
            if (!fits && cut != file) {
                EXPECT_EQ(read_at(cut), "another file\n");
                unlinkat(deepest, cut.c_str(), 0);
            }
            unlinkat(deepest, file.c_str(), 0);
        }
    }
    for (int level = Depth - 1; level >= 0; --level) {
        close(levels[static_cast<std::size_t>(level) + 1]);
        unlinkat(levels[static_cast<std::size_t>(level)], component(level).c_str(), AT_REMOVEDIR);
    }
    close(levels[0]);
}

} // namespace

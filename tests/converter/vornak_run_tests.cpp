// vornak as a user runs it: in a scratch directory, judged by the bytes and files it leaves.

#include "program_run.h"
#include "run_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

std::string Repeat(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

RunOptions In(const ScratchDirectory& scratch, bool unprivileged = false) {
    RunOptions options;
    options.directory = scratch.path();
    options.unprivileged = unprivileged;
    return options;
}

std::string Xs(std::size_t count) {
    return std::string(count, 'x');
}

struct ByteCase {
    std::string label, in, out;
};

std::vector<ByteCase> ByteCases() {
    std::vector<ByteCase> cases = {
        {"CR LF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"final end marker", "a\r\n\x1A", "a\r\n"},
        {"LF lines", "a\nb\n", "a\r\nb\r\n"},
        {"bare CR", "a\rb", "ab"},
        {"LF CR", "a\n\rb", "a\r\nb"},
        {"CR CR LF", "a\r\r\n", "a\r\n"},
        {"no final line end", "abc", "abc"},
        {"empty", "", "\x1A"},
        {"1A alone", "\x1A", "\x1A"},
        {"leading 1A is data",
         "\x1A"
         "a\n",
         "\x1A"
         "a\r\n"},
        {"second 1A ends",
         "\x1A\x1A"
         "a",
         "\x1A"},
        {"1A ends the text",
         "a\x1A"
         "b",
         "a"},
        {"CR before 1A", "a\r\x1A", "a"},
        {"other bytes pass", "\x00\x09\xFF\x7F\x1B"s, "\x00\x09\xFF\x7F\x1B"s},
        {"a lone CR as the whole text", "\r", ""},
        {"a lone LF as the whole text", "\n", "\r\n"},
    };
    // The stream moves 128 bytes at a time and the host larger blocks: line ends and the end
    // marker at and around those boundaries.
    for (std::size_t n : {126, 127, 128, 129, 255, 256}) {
        std::string at = " at " + std::to_string(n);
        cases.push_back({"CR LF" + at, Xs(n) + "\r\nz", Xs(n) + "\r\nz"});
        cases.push_back({"LF" + at, Xs(n) + "\nz", Xs(n) + "\r\nz"});
        cases.push_back({"CR" + at, Xs(n) + "\rz", Xs(n) + "z"});
    }
    for (std::size_t n : {127, 128, 129, 65535, 65536, 65537, 200000})
        cases.push_back({"1A at " + std::to_string(n),
                         Xs(n) + "\x1A"
                                 "y\n",
                         Xs(n)});
    cases.push_back(
        {"many mixed lines", Repeat("ab\r\ncd\nef\r", 40000), Repeat("ab\r\ncd\r\nef", 40000)});
    cases.push_back({"many mixed lines then 1A",
                     Repeat("ab\r\ncd\nef\r", 40000) + "\x1A"
                                                       "tail\n",
                     Repeat("ab\r\ncd\r\nef", 40000)});
    return cases;
}

TEST(VornakRun, ConvertsTheBytesInPlace) {
    for (const ByteCase& c : ByteCases()) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", c.in);
        ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.console, "");
        DirectoryTree after = ReadTree(scratch.path());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(after["TEXT.TXT"] == c.out) << "got " << after["TEXT.TXT"].size() << " bytes";
    }
}

// "{dir}" in an argument stands for the scratch directory's path.
std::string Expand(std::string text, const ScratchDirectory& scratch) {
    if (std::size_t at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, scratch.path());
    return text;
}

TEST(VornakRun, WorkingFileLiesBesideTheInputAndTheResultKeepsItsName) {
    const struct {
        const char* label;
        std::string argument;
        DirectoryTree before, after;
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
        EXPECT_EQ(ReadTree(scratch.path()), c.after);
    }
}

using Prepare = std::function<void(const ScratchDirectory&)>;

void MakeLink(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
}

// Runs that must end at once with status 0 and a console line, leaving everything as it was.
TEST(VornakRun, RefusedRunsChangeNothing) {
    const struct {
        const char* label;
        Prepare prepare;
        std::string argument;
        std::string console;
        bool unprivileged = false;
    } cases[] = {
        {"missing file", [](auto&) {}, "NONE.TXT", "\r\nFile not found: NONE.TXT\r\n"},
        {"missing directory", [](auto&) {}, "none/TEXT.TXT",
         "\r\nFile not found: none/TEXT.TXT\r\n"},
        {"empty argument", [](auto&) {}, "", "\r\nFile not found: \r\n"},
        {"directory", [](auto& d) { mkdir((d / "DIR").c_str(), 0777); }, "DIR",
         "\r\nFile not found: DIR\r\n"},
        {"FIFO", [](auto& d) { mkfifo((d / "FIFO").c_str(), 0666); }, "FIFO",
         "\r\nFile not found: FIFO\r\n"},
        {"character device", [](auto&) {}, "/dev/null", "\r\nFile not found: /dev/null\r\n"},
        {"read-only file for an unprivileged user",
         [](auto& d) {
             WriteFile(d / "TEXT.TXT", "a\n");
             chmod((d / "TEXT.TXT").c_str(), 0444);
         },
         "TEXT.TXT", "\r\nFile not found: TEXT.TXT\r\n", true},
        {"input named like a working file", [](auto& d) { WriteFile(d / "TEXT.$$$", "a\n"); },
         "TEXT.$$$", "\r\nInput is its own working file: TEXT.$$$\r\n"},
        {"hard link of the input at the working name",
         [](auto& d) {
             WriteFile(d / "TEXT.TXT", "a\n");
             ASSERT_EQ(link((d / "TEXT.TXT").c_str(), (d / "TEXT.$$$").c_str()), 0);
         },
         "TEXT.TXT", "\r\nInput is its own working file: TEXT.TXT\r\n"},
        {"symbolic link to the input at the working name",
         [](auto& d) {
             WriteFile(d / "TEXT.TXT", "a\n");
             MakeLink("TEXT.TXT", d / "TEXT.$$$");
         },
         "TEXT.TXT", "\r\nInput is its own working file: TEXT.TXT\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.unprivileged && !CanDropPrivileges()) {
            std::cout << "skipped \"" << c.label << "\": needs root to run as user nobody\n";
            continue;
        }
        ScratchDirectory scratch;
        c.prepare(scratch);
        DirectoryTree before = ReadTree(scratch.path());
        ProgramResult run = RunProgram(VornakPath, {c.argument}, In(scratch, c.unprivileged));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.console, c.console);
        EXPECT_EQ(ReadTree(scratch.path()), before);
    }
    struct stat status;
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_FALSE(PathExists("/dev/null.$$$"));
}

const std::regex RuntimeErrorLine("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");

// The working file cannot be made: the run aborts with the number as status and the input stays.
TEST(VornakRun, WorkingFileThatCannotBeCreatedAbortsWith005) {
    const struct {
        const char* label;
        Prepare prepare;
        std::string argument;
        bool unprivileged = false;
        bool create_refused = true; // the host refused the create, rather than the run the file
    } cases[] = {
        {"read-only working file",
         [](auto& d) {
             WriteFile(d / "TEXT.$$$", "read-only working file");
             chmod((d / "TEXT.$$$").c_str(), 0444);
         },
         "TEXT.TXT", true},
        {"directory without write permission",
         [](auto& d) {
             mkdir((d / "sub").c_str(), 0755);
             WriteFile(d / "sub/TEXT.TXT", "a\n");
         },
         "sub/TEXT.TXT", true},
        {"symbolic link to another file",
         [](auto& d) {
             WriteFile(d / "victim", "must stay");
             MakeLink("victim", d / "TEXT.$$$");
         },
         "TEXT.TXT"},
        {"directory", [](auto& d) { mkdir((d / "TEXT.$$$").c_str(), 0777); }, "TEXT.TXT"},
        {"FIFO", [](auto& d) { mkfifo((d / "TEXT.$$$").c_str(), 0666); }, "TEXT.TXT"},
        // The null device: the text would vanish into it, and the input with it.
        {"character device",
         [](auto& d) {
             ASSERT_EQ(mknod((d / "TEXT.$$$").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         },
         "TEXT.TXT", false, false},
        {"dangling symbolic link",
         [](auto& d) { MakeLink("created-through-link", d / "TEXT.$$$"); }, "TEXT.TXT"},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.unprivileged && !CanDropPrivileges()) {
            std::cout << "skipped \"" << c.label << "\": needs root to run as user nobody\n";
            continue;
        }
        ScratchDirectory scratch;
        WriteFile(scratch / "TEXT.TXT", "a\n");
        chmod((scratch / "TEXT.TXT").c_str(), 0666);
        c.prepare(scratch);
        if (PathExists(scratch / "sub/TEXT.TXT"))
            chmod((scratch / "sub/TEXT.TXT").c_str(), 0666);
        DirectoryTree before = ReadTree(scratch.path());
        ProgramResult run = RunProgram(VornakPath, {c.argument}, In(scratch, c.unprivileged));
        EXPECT_EQ(run.status, 5);
        std::smatch match;
        EXPECT_TRUE(std::regex_match(run.output, match, RuntimeErrorLine))
            << testing::PrintToString(run.output);
        EXPECT_EQ(match.size() > 1 ? match[1].str() : "", "005");
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ReadTree(scratch.path()), before);
        if (c.create_refused)
            lines.push_back(run.output);
    }
    // These cases all fail at the same check, so their lines name the same place.
    for (const std::string& line : lines)
        EXPECT_EQ(line, lines.front());
}

TEST(VornakRun, ResultKeepsThePermissionBitsAndOwnerOfTheInput) {
    const struct {
        mode_t mode;
        mode_t umask;
        uid_t owner;
    } cases[] = {
        {0600, 022, 0}, {0640, 077, 0}, {0604, 0, 0},
        {0755, 077, 0}, {0444, 022, 0}, {0660, 022, 65534},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << " umask " << c.umask);
        ScratchDirectory scratch;
        std::string name = scratch / "TEXT.TXT";
        WriteFile(name, "a\nb\n");
        ASSERT_EQ(chmod(name.c_str(), c.mode), 0);
        if (c.owner != 0 && (geteuid() != 0 || chown(name.c_str(), c.owner, c.owner) != 0)) {
            std::cout << "skipped the owner case: needs root\n";
            continue;
        }
        mode_t saved = umask(c.umask);
        ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT"}, In(scratch));
        umask(saved);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(name), "a\r\nb\r\n");
        struct stat status;
        ASSERT_EQ(stat(name.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"TEXT.TXT"});
    }
}

} // namespace

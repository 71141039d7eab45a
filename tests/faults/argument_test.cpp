// SPDX-License-Identifier: BSD-2-Clause
// Arguments a user or a script may pass by mistake: odd bytes, empty and overlong names, and names
// of things that are not regular files. Each gets the not-found line with status 0, nothing on
// disk changes, and no control byte of the name reaches the console raw.

#include "converter_model.h"
#include "fault_fixtures.h"
#include "runtime_error_line.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Makes what the argument names (or nothing) in the scratch directory; false when that failed.
using Setup = bool (*)(const ScratchDirectory& scratch);

// The default set-up, so the test can call setup without checking for null.
bool Nothing(const ScratchDirectory&) {
    return true;
}

bool Directory(const ScratchDirectory& scratch) {
    return mkdir((scratch / "sub").c_str(), 0777) == 0;
}

bool RegularFile(const ScratchDirectory& scratch) {
    WriteFile(scratch / "FILE.TXT", "a\n");
    return true;
}

bool NullDevice(const ScratchDirectory& scratch) {
    // A node of its own: a product that deleted its argument must not take the machine's
    // /dev/null with it.
    return mknod((scratch / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// Nobody holds the other end, so a program that simply opened the pipe for reading would hang
// instead of reporting it.
bool Fifo(const ScratchDirectory& scratch) {
    return mkfifo((scratch / "pipe.txt").c_str(), 0666) == 0;
}

bool Socket(const ScratchDirectory& scratch) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first, because the copy of the path below adds no terminating NUL. The length check
    // keeps at least one byte of sun_path free for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = scratch / "sock.txt";
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd); // the socket's name stays in the directory
    return bound;
}

bool DanglingLink(const ScratchDirectory& scratch) {
    return symlink("nowhere.txt", (scratch / "link.txt").c_str()) == 0;
}

// The directory comes first, and the link is tried only if that worked.
bool LinkToDirectory(const ScratchDirectory& scratch) {
    return Directory(scratch) && symlink("sub", (scratch / "dirlink").c_str()) == 0;
}

// A link to itself, which the host gives up on with an error instead of a file.
bool LinkLoop(const ScratchDirectory& scratch) {
    return symlink("loop", (scratch / "loop").c_str()) == 0;
}

bool TextBesideWildcard(const ScratchDirectory& scratch) {
    WriteFile(scratch / "TEXT.TXT", "a\n"); // "*.TXT" would match it, were it a pattern
    return true;
}

// The table below names its fields, and C++ wants them in the order declared here, so a new field
// needs its place in both. Fields left out keep these defaults: no set-up and the usual test user.
struct Argument {
    const char* label;
    std::string argument;
    Setup setup = Nothing;
    std::string shown; // the name as the console shows it
    RunAs user = RunAs::TestUser;
    const char* needs_root = nullptr; // what of the set-up only root may do
};

// 840 times "deep/" makes 4200 bytes, and the file name brings it to 4208, past Linux's limit of
// 4096 for a path. Each component is short, so only the total length can be at fault, unlike in
// ComponentTooLong.
std::string DeepPath() {
    std::string path;
    while (path.size() < 4200)
        path += "deep/";
    return path + "TEXT.TXT";
}

const Argument Arguments[] = {
    {.label = "Blanks", .argument = "MY NOTES.TXT", .shown = "MY NOTES.TXT"},
    {.label = "ControlBytes",
     .argument = "a\x01"
                 "b\x1b[2Jc\x7f"
                 "d\x1b]0;title\x07.TXT",
     .shown = "a?b?[2Jc?d?]0;title?.TXT"},
    {.label = "Tab", .argument = "tab\there.txt", .shown = "tab?here.txt"},
    {.label = "BytesAbove7F",
     .argument = "caf\xc3\xa9 \xff\xfe.txt",
     .shown = "caf\xc3\xa9 ??.txt"},
    {.label = "Empty", .argument = "", .shown = ""},
    {.label = "DashLikeAnOption", .argument = "--help", .shown = "--help"},
    {.label = "ComponentTooLong",
     .argument = std::string(300, 'n') + ".TXT",
     .shown = std::string(300, 'n') + ".TXT"},
    {.label = "PathBeyondTheHostLimit", .argument = DeepPath(), .shown = DeepPath()},
    {.label = "MissingDirectory", .argument = "nodir/TEXT.TXT", .shown = "nodir/TEXT.TXT"},
    {.label = "FileUsedAsDirectory",
     .argument = "FILE.TXT/TEXT.TXT",
     .setup = RegularFile,
     .shown = "FILE.TXT/TEXT.TXT"},
    {.label = "Directory", .argument = "sub", .setup = Directory, .shown = "sub"},
    {.label = "DirectoryWithSlash", .argument = "sub/", .setup = Directory, .shown = "sub/"},
    {.label = "CurrentDirectory", .argument = ".", .shown = "."},
    {.label = "Root", .argument = "/", .shown = "/"},
    {.label = "NullDeviceNode",
     .argument = "null",
     .setup = NullDevice,
     .shown = "null",
     .needs_root = "making a device node"},
    {.label = "NullDeviceUnprivileged",
     .argument = "/dev/null",
     .shown = "/dev/null",
     .user = RunAs::Unprivileged},
    {.label = "Fifo", .argument = "pipe.txt", .setup = Fifo, .shown = "pipe.txt"},
    {.label = "Socket", .argument = "sock.txt", .setup = Socket, .shown = "sock.txt"},
    {.label = "DanglingLink", .argument = "link.txt", .setup = DanglingLink, .shown = "link.txt"},
    {.label = "LinkToDirectory",
     .argument = "dirlink",
     .setup = LinkToDirectory,
     .shown = "dirlink"},
    {.label = "LinkLoop", .argument = "loop", .setup = LinkLoop, .shown = "loop"},
    {.label = "Wildcard", .argument = "*.TXT", .setup = TextBesideWildcard, .shown = "*.TXT"},
};

// GoogleTest finds this by the type of its argument and prints the label in place of the raw bytes
// of the struct.
void PrintTo(const Argument& argument, std::ostream* out) {
    *out << argument.label;
}

class BadArguments : public testing::TestWithParam<Argument> {};

TEST_P(BadArguments, NotFoundAndNothingChanges) {
    const Argument& argument = GetParam();
    if (argument.needs_root)
        REQUIRE_ROOT(argument.needs_root);
    if (argument.user == RunAs::Unprivileged)
        REQUIRE_UNPRIVILEGED_USER();
    ScratchDirectory scratch;
    ASSERT_TRUE(argument.setup(scratch)) << "cannot make what the argument names";
    // Taken after the set-up, so that what the set-up made is part of the starting state. It is
    // compared once both programs have run, so a change by either of them fails the test.
    const TreeSnapshot before = SnapshotTree(scratch.path());
    // The device number of the machine's own null device, to tell afterwards whether the name
    // still leads to the same device.
    struct stat null_before {};
    stat("/dev/null", &null_before);

    ProgramResult vornak = RunProgram(VornakPath, {argument.argument}, In(scratch, argument.user));
    ProgramResult quiben = RunProgram(QuibenPath, {argument.argument}, In(scratch, argument.user));

    EXPECT_EQ(vornak.status, 0);
    EXPECT_EQ(vornak.output, "");
    // The two programs word the line differently: this one starts with a line end and has a colon
    // after "found", the other has neither.
    EXPECT_EQ(vornak.console, "\r\nFile not found: " + argument.shown + "\r\n");
    EXPECT_EQ(quiben.status, 0);
    EXPECT_EQ(quiben.output, "");
    EXPECT_EQ(quiben.console, "File not found " + argument.shown + "\r\n");
    EXPECT_EQ(SnapshotTree(scratch.path()), before);
    struct stat null_after {};
    ASSERT_EQ(stat("/dev/null", &null_after), 0);
    // A regular file left in place of the device would fail the first half, another device the
    // second.
    EXPECT_TRUE(S_ISCHR(null_after.st_mode) && null_after.st_rdev == null_before.st_rdev);
}

// The label becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Names, BadArguments, testing::ValuesIn(Arguments),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Arguments, NoArgumentShowsTheUsageAndTouchesNothing) {
    ScratchDirectory scratch;
    ProgramResult vornak = RunProgram(VornakPath, {}, In(scratch.path()));
    ProgramResult quiben = RunProgram(QuibenPath, {}, In(scratch.path()));

    EXPECT_EQ(vornak.status, 0);
    // Looks for the one line only, so the rest of the usage text may change without breaking this
    // test.
    EXPECT_NE(vornak.console.find("Usage  : VORNAK [Text-File] [Append-File] [S/E/B]\r\n"),
              std::string::npos);
    EXPECT_EQ(quiben.status, 0);
    EXPECT_NE(quiben.console.find("Usage: QUIBEN <FileName.TXT>\r\n"), std::string::npos);
    EXPECT_EQ(vornak.output + quiben.output, "");
    EXPECT_TRUE(scratch.Entries().empty());
}

// Names the host takes are used with every byte as given: the result lands under the same name.
TEST(Arguments, OddButExistingNamesAreConvertedUnderTheirOwnName) {
    // The last name is 251 + 4 = 255 bytes, the longest that common Linux file systems take. "*"
    // and "-x" must be taken as plain names, not as a pattern or an option.
    const std::string names[] = {
        "ctl\x01"
        "name.txt",
        "caf\xc3\xa9\xff.txt",
        "*",
        "-x",
        std::string(251, 'n') + ".txt",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ScratchDirectory scratch;
        WriteFile(scratch / name, "one\ntwo\n");

        ProgramResult run = RunProgram(VornakPath, {name}, In(scratch.path()));

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output + run.console, "");
        // Just the one name is left, so neither a working file nor a result under an altered name
        // remains.
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>({name}));
        EXPECT_EQ(ReadFile(scratch / name), "one\r\ntwo\r\n");
    }
}

// On a terminal too, a name's control bytes are painted as "?": the only escape sequences that
// reach it are the console's own colour, clear and reset sequences.
TEST(Arguments, ControlBytesNeverReachATerminalRaw) {
    // No such file exists, so both programs have to show the name in their not-found line. The
    // literal is split after \x08 because the 2 would be read as part of the escape.
    const std::string name = "evil\x1b]0;owned\x07\x1b[2J\x1b[31m\x08"
                             "2J.txt";
    for (const std::string* program : {&VornakPath, &QuibenPath}) {
        SCOPED_TRACE(*program);
        ScratchDirectory scratch;
        LaunchOptions options = In(scratch);
        options.terminal = TerminalSize{};

        ProgramResult run = RunProgram(*program, {name}, options);

        EXPECT_EQ(run.status, 0);
        // Needed beside the scan below: the name contains the same clear sequence that the console
        // itself uses, and the scan would accept it raw. Here its escape byte must have become
        // "?".
        EXPECT_NE(run.console.find("evil?]0;owned??[2J?[31m?"), std::string::npos) << run.console;
        static const std::string ConsoleSequences[] = {"\x1b[0;37;40m", "\x1b[0m", "\x1b[2J",
                                                       "\x1b[H"};
        for (std::size_t i = 0; i < run.console.size(); ++i) {
            // Unsigned, so that bytes from 0x80 do not compare as negative, below 0x20.
            unsigned char byte = static_cast<unsigned char>(run.console[i]);
            if (byte == 0x1b) {
                bool known = false;
                for (const std::string& sequence : ConsoleSequences)
                    if (run.console.compare(i, sequence.size(), sequence) == 0) {
                        known = true;
                        // Moves to the last byte of the sequence; the loop's own step then goes
                        // past it.
                        i += sequence.size() - 1;
                        break;
                    }
                EXPECT_TRUE(known) << "raw escape at " << i << " in " << run.console;
            } else {
                EXPECT_TRUE(byte >= 0x20 || byte == '\r' || byte == '\n')
                    << "raw control byte " << int(byte) << " at " << i;
            }
        }
    }
}

} // namespace

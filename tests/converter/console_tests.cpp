// The console's two modes, seen as the raw bytes vornak sends to standard error.

#include "program_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Standard error redirected to a file: the bytes go out unchanged, without escape sequences and
// without wrapping; only control bytes are painted as "?".
TEST(ConsolePlainMode, BytesUnchangedAndControlBytesAsQuestionMarks) {
    const std::string long_name(200, 'n');
    const struct {
        std::string name, painted;
    } cases[] = {
        {"NONE.TXT", "NONE.TXT"},
        {"bad\x01name\x7F", "bad?name?"},
        {"\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},
        {"tab\there", "tab?here"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"}, // bytes from 0x80 up are not controls
        {long_name, long_name},
    };
    ScratchDirectory scratch;
    RunOptions in_scratch;
    in_scratch.directory = scratch.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        ProgramResult run = RunProgram(VornakPath, {c.name}, in_scratch);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, "\r\nFile not found: " + c.painted + "\r\n");
        EXPECT_EQ(run.output, "");
    }
}

struct TerminalRun {
    int status = -1;
    std::string bytes; // everything the program sent to the terminal
};

// Runs vornak with a pseudo-terminal of the given width as its standard handles. The terminal
// is raw, so the bytes arrive exactly as the program wrote them.
TerminalRun RunUnderTerminal(const std::vector<std::string>& arguments, unsigned short columns,
                             const std::string& directory) {
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CS8 | CREAD;
    cfsetspeed(&raw, B38400);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = columns == 0 ? 0 : 25;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, &raw, &size);
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed: errno " << errno;
        return {};
    }
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(VornakPath.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(VornakPath.c_str(), argv.data());
        _exit(127);
    }
    TerminalRun run;
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) {
            ADD_FAILURE() << "no end of output from the terminal";
            break;
        }
        char chunk[4096];
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0)
            run.bytes.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO: the program closed its side
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

const std::string Grey = "\x1b[0;37;40m";
const std::string Reset = "\x1b[0m";
const std::string CrLf = "\r\n";

TEST(ConsoleTerminalMode, ColoursAndWrapsAtTheWidth) {
    const std::string u8_e = "\xC3\xA9";
    std::string thirty_e;
    for (int i = 0; i < 30; ++i)
        thirty_e += u8_e;
    const struct {
        const char* label;
        unsigned short columns;
        std::string name, expected;
    } cases[] = {
        {"fits", 40, "SHORT", Grey + CrLf + "File not found: SHORT" + CrLf + Reset},
        // 16 + 30 bytes: the console breaks the row itself at the 40th column.
        {"wraps once", 40, std::string(30, 'n'),
         Grey + CrLf + "File not found: " + std::string(24, 'n') + CrLf + std::string(6, 'n') +
             CrLf + Reset},
        // A row exactly as wide as the screen, then the line end: an empty row follows.
        {"exactly the width", 40, std::string(24, 'w'),
         Grey + CrLf + "File not found: " + std::string(24, 'w') + CrLf + CrLf + Reset},
        {"wraps twice", 40, std::string(100, 'm'),
         Grey + CrLf + "File not found: " + std::string(24, 'm') + CrLf + std::string(40, 'm') +
             CrLf + std::string(36, 'm') + CrLf + Reset},
        // No size reported: 80 columns.
        {"no size reported", 0, std::string(70, 'z'),
         Grey + CrLf + "File not found: " + std::string(64, 'z') + CrLf + std::string(6, 'z') +
             CrLf + Reset},
        {"control bytes", 40,
         "a\x01"
         "b\x1b[2J",
         Grey + CrLf + "File not found: a?b?[2J" + CrLf + Reset},
        // A character of two UTF-8 bytes takes one column.
        {"UTF-8 name", 40, thirty_e,
         Grey + CrLf + "File not found: " + thirty_e.substr(0, 48) + CrLf + thirty_e.substr(48) +
             CrLf + Reset},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TerminalRun run = RunUnderTerminal({c.name}, c.columns, scratch.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.bytes, c.expected) << testing::PrintToString(run.bytes);
    }
}

// A run that paints nothing sends no colour and so has none to reset.
TEST(ConsoleTerminalMode, SilentRunSendsNothing) {
    ScratchDirectory scratch;
    WriteFile(scratch / "TEXT.TXT", "a\n");
    TerminalRun run = RunUnderTerminal({"TEXT.TXT"}, 40, scratch.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.bytes, "");
    EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), "a\r\n");
}

} // namespace

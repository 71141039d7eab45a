// SPDX-License-Identifier: BSD-2-Clause
#include "run_control.h"

#include "command_line.h"
#include "console.h"
#include "host.h"
#include "text_stream.h"

#include <cstddef>
#include <string_view>

namespace {

bool ExitSequenceStarted;

// Closes the console streams (ConsoleOut's close makes the last break test, which may end the run
// with status 255 instead) and writes out what the host still holds.
void RunExitSequence() {
    if (!ExitSequenceStarted) {
        ExitSequenceStarted = true;
        CloseStream(StandardInput);
        CloseStream(ConsoleOut);
    }
    ConsoleFinish();
    host::WriteOutFiles();
}

// Puts the handlers back (where they would outlast the process) only now: until the last byte is
// written, a closed pipe must stay a failed write rather than a signal that ends the process with
// another status.
[[noreturn]] void EndProcess(int status) {
    host::RestoreHandlers();
    host::ExitProcess(status);
}

// A stable 16-bit code for a source file: a hash of its base name.
std::uint16_t SourceFileCode(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/')
            base = p + 1;
    std::uint32_t hash = 2166136261u;
    for (const char* p = base; *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

// Four upper-case hexadecimal digits at `out`.
void PutHex(char* out, std::uint16_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i) {
        out[i] = Digits[value & 0x0F];
        value = static_cast<std::uint16_t>(value >> 4);
    }
}

// Room for the longest "Runtime error " line.
constexpr std::size_t RuntimeErrorLineSize = 40;

// The "Runtime error " line for a number and a check site, CR LF included, written into `line`;
// returns its length.
std::size_t FormatRuntimeErrorLine(ErrorNumber number, std::source_location where,
                                   char (&line)[RuntimeErrorLineSize]) {
    std::size_t length = 0;
    for (char byte : std::string_view("Runtime error "))
        line[length++] = byte;
    unsigned status = number & 0xFF;
    line[length++] = static_cast<char>('0' + status / 100);
    line[length++] = static_cast<char>('0' + status / 10 % 10);
    line[length++] = static_cast<char>('0' + status % 10);
    for (char byte : std::string_view(" at "))
        line[length++] = byte;
    PutHex(line + length, SourceFileCode(where.file_name()));
    length += 4;
    line[length++] = ':';
    PutHex(line + length, static_cast<std::uint16_t>(where.line()));
    length += 4;
    line[length++] = '.';
    line[length++] = 0x0D;
    line[length++] = 0x0A;
    static_assert(sizeof "Runtime error 000 at 0000:0000.\r\n" - 1 <= RuntimeErrorLineSize);
    return length;
}

[[noreturn]] void EndFailedRun(ErrorNumber number, std::source_location where) {
    // What the run made is of no use to anyone once it failed, and a working file left beside
    // the input would hold another user's disk space or bytes.
    host::RemoveCreatedFiles();
    RunExitSequence();
    char line[RuntimeErrorLineSize];
    std::size_t length = FormatRuntimeErrorLine(number, where, line);
    host::WriteAllBytes(host::StandardOutputHandle, reinterpret_cast<unsigned char*>(line), length);
    EndProcess(number & 0xFF);
}

} // namespace

void StartRun(int argc, char** argv) {
    RunEnd = {.end = EndRun, .abort = EndFailedRun};
    host::ClaimStandardHandles();
    host::TakeCommandLine(&argc, &argv);
    SetCommandLine(argc, argv);
    ConsoleStart();
    for (TextStream* stream : {&StandardInput, &ConsoleOut})
        BindConsole(*stream);
    OpenForReading(StandardInput);
    OpenForWriting(ConsoleOut);
}

void EndRun(std::uint8_t status) {
    RunExitSequence();
    EndProcess(status);
}

// SPDX-License-Identifier: BSD-2-Clause
// The converter's splicing: the real switch selection (SelectSplice) and WriteSplicedText of
// vornak_routines.cpp, checked against a model.
//
// The fuzz input is split: one byte of flags, the switch text, two bytes giving the length of the
// append file, its bytes, and the rest is the text to convert. Flag 0x80 names the input itself as
// the append file (no length or append bytes follow then); the low three bits give the length of
// the switch text, which is cut at a NUL as a command-line argument is; the four bits between
// choose the working file's buffer (0: the stream's own).

#include "command_line.h"
#include "converter_model.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

// The program's own routines, as the program links them.
#include "vornak_routines.h"

namespace {

std::string InputPath, AppendPath, WorkingPath;
char ProgramName[] = "vornak";
std::string SwitchArgument;
char* Arguments[5];

TextWriter WorkingFile;
unsigned char WriterArea[200];

// Sizes around the fast path's widths and the ends of a buffer.
constexpr std::uint16_t WriterSizes[16] = {0,  1,  2,  3,  7,   16,  31,  32,
                                           33, 63, 64, 65, 100, 127, 129, 200};

int SidesDigit(SpliceSides sides) {
    return static_cast<int>(sides);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InputPath = ScratchFile("INPUT.TXT");
    AppendPath = ScratchFile("BBS.ADD");
    WorkingPath = ScratchFile("INPUT.$$$");
    InstallStrictHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BeginInput();
    ByteSource source{{reinterpret_cast<const char*>(data), size}};
    unsigned char flags = source.Byte();
    bool append_is_input = (flags & 0x80) != 0;
    std::string_view switch_text = source.Take(flags & 0x07);
    switch_text = switch_text.substr(0, switch_text.find('\0'));
    std::string_view append;
    if (!append_is_input) {
        std::size_t length = source.Byte();
        length |= std::size_t{source.Byte()} << 8;
        append = source.Take(length);
    }
    std::string_view input = source.rest;
    if (append_is_input)
        append = input;

    WriteFile(InputPath, std::string(input));
    if (!append_is_input)
        WriteFile(AppendPath, std::string(append));
    SwitchArgument.assign(switch_text);
    Arguments[0] = ProgramName;
    Arguments[1] = InputPath.data();
    Arguments[2] = append_is_input ? InputPath.data() : AppendPath.data();
    Arguments[3] = SwitchArgument.data();
    SetCommandLine(4, Arguments);

    const SpliceSides sides = SelectSplice();
    const SpliceSides expected_sides = SidesChosenBy(switch_text);
    if (sides != expected_sides)
        ReportMismatch("splice sides (0 none, 1 start, 2 end, 3 both)", switch_text,
                       std::to_string(SidesDigit(expected_sides)),
                       std::to_string(SidesDigit(sides)));

    BindName(WorkingFile, WorkingPath);
    if (std::uint16_t writer_size = WriterSizes[(flags >> 3) & 0x0F])
        SetBuffer(WorkingFile, WriterArea, writer_size);
    OpenForWriting(WorkingFile);
    CheckPendingError();
    WriteSplicedText(WorkingFile, sides);
    CloseStream(WorkingFile);
    CheckPendingError();

    std::string result = ReadFile(WorkingPath);
    std::string expected = SplicedText(expected_sides, input, append);
    if (result != expected)
        ReportMismatch("spliced text", {reinterpret_cast<const char*>(data), size}, expected,
                       result);
    return 0;
}

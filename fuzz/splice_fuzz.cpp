// The converter's splicing: the real switch selection and WriteSplicedText of vornak.cpp
// (compiled in here), checked against a model.
//
// The fuzz input is split: one byte of flags, the switch text, two bytes giving the length of the
// append file, its bytes, and the rest is the text to convert. Flag 0x80 names the input itself as
// the append file (no length or append bytes follow then); the low three bits give the length of
// the switch text, which is cut at a NUL as a command-line argument is.

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#define main vornak_main
#include "vornak.cpp"
#undef main

namespace {

std::string InputPath, AppendPath, WorkingPath;
char ProgramName[] = "vornak";
std::string SwitchArgument;
char* Arguments[5];

// Only the second byte of the switch counts, in either letter case.
SpliceMode ExpectedMode(std::string_view switch_text) {
    if (switch_text.size() < 2)
        return SpliceNone;
    switch (switch_text[1]) {
    case 'S':
    case 's':
        return SpliceStart;
    case 'E':
    case 'e':
        return SpliceEnd;
    case 'B':
    case 'b':
        return SpliceBoth;
    default:
        return SpliceNone;
    }
}

std::string ModeDigit(SpliceMode mode) {
    return std::string(1, static_cast<char>('0' + static_cast<int>(mode)));
}

// The append file's text goes in byte for byte; only the input's text is converted.
std::string ExpectedResult(SpliceMode mode, std::string_view input, std::string_view append) {
    std::string piece = TextAsRead(append);
    std::string result;
    if (mode == SpliceStart || mode == SpliceBoth)
        result += piece;
    result += WithPcLineEnds(TextAsRead(input));
    if (mode == SpliceEnd || mode == SpliceBoth)
        result += piece;
    return result;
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

    WriteBytes(InputPath, input);
    if (!append_is_input)
        WriteBytes(AppendPath, append);
    SwitchArgument.assign(switch_text);
    Arguments[0] = ProgramName;
    Arguments[1] = InputPath.data();
    Arguments[2] = append_is_input ? InputPath.data() : AppendPath.data();
    Arguments[3] = SwitchArgument.data();
    SetCommandLine(4, Arguments);

    Splice = SpliceNone;
    SelectSplice();
    SpliceMode expected_mode = ExpectedMode(switch_text);
    if (Splice != expected_mode)
        ReportMismatch("splice mode (0 none, 1 start, 2 end, 3 both)", switch_text,
                       ModeDigit(expected_mode), ModeDigit(Splice));

    BindName(WorkingFile, WorkingPath);
    OpenForWriting(WorkingFile);
    CheckPendingError();
    WriteSplicedText();
    CloseStream(WorkingFile);
    CheckPendingError();

    std::string result = ReadBytes(WorkingPath);
    std::string expected = ExpectedResult(expected_mode, input, append);
    if (result != expected)
        ReportMismatch("spliced text", {reinterpret_cast<const char*>(data), size}, expected,
                       result);
    return 0;
}

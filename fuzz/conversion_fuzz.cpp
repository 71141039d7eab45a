// The converter's conversion loop (ConvertInput of vornak.cpp, compiled in here) over a file that
// holds the fuzz input, its output checked against a model of the conversion rules.

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

// The program's own routines, with its entry renamed so that libFuzzer's can stand.
#define main vornak_main
#include "vornak.cpp"
#undef main

namespace {

std::string InputPath, WorkingPath;
char ProgramName[] = "vornak";
char* Arguments[3];

// The text as the loop reads it, its line ends made CR LF.
std::string ExpectedConversion(std::string_view input) {
    return WithPcLineEnds(TextAsRead(input));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InputPath = ScratchFile("INPUT.TXT");
    WorkingPath = ScratchFile("INPUT.$$$");
    Arguments[0] = ProgramName;
    Arguments[1] = InputPath.data();
    SetCommandLine(2, Arguments);
    InstallStrictHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    WriteBytes(InputPath, input);

    BindName(WorkingFile, WorkingPath);
    OpenForWriting(WorkingFile);
    CheckPendingError();
    ConvertInput();
    CloseStream(WorkingFile);
    CheckPendingError();

    std::string converted = ReadBytes(WorkingPath);
    std::string expected = ExpectedConversion(input);
    if (converted != expected)
        ReportMismatch("converted text", input, expected, converted);
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// The extractor's scan and description copy (ScanForDescription of quiben_routines.cpp)
// over a file that holds the fuzz input, checked against a model of the marker rules: whether a
// description is found, the bytes of FILE_ID.DIZ, and where the input stands afterwards.
//
// The first byte of the fuzz input chooses the reader's buffer: below 0xC0 a small one of 1 to 64
// bytes, so that markers and the fast skips meet refills, otherwise one as large as the program's
// own area. The writer of FILE_ID.DIZ is bound inside CopyDescription, with the stream's own
// buffer.

#include "converter_model.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The program's own routines, as the program links them.
#include "quiben_routines.h"

namespace {

std::string InputPath, DescriptionPath;
TextReader InputStream;
unsigned char InputArea[InputAreaSize];

struct Extraction {
    bool found = false;
    std::string description; // FILE_ID.DIZ as it must be written
    std::size_t stop = 0;    // bytes of the input consumed when the scan ends
};

unsigned char UpperCased(char byte) {
    unsigned char value = static_cast<unsigned char>(byte);
    return value >= 'a' && value <= 'z' ? static_cast<unsigned char>(value - 0x20) : value;
}

// Works on positions in the input. A step from p consumes the bytes that follow the begin
// marker (letters in any case) and the byte that breaks it; a step that runs out of input
// consumes nothing more. Between steps, the text ends at the physical end or in front of a 0x1A.
// Behind a full marker the description runs to the first "@END" or to the physical end.
Extraction ExpectedExtraction(std::string_view input) {
    constexpr std::string_view Begin = "@BEGIN_FILE_ID.DIZ";
    constexpr std::string_view End = "@END";
    std::size_t p = 0;
    for (;;) {
        std::size_t k = 0;
        while (k < Begin.size() && p + k < input.size() &&
               UpperCased(input[p + k]) == static_cast<unsigned char>(Begin[k]))
            ++k;
        if (k == Begin.size()) {
            std::size_t start = p + k;
            std::size_t end = input.find(End, start);
            if (end == std::string_view::npos)
                return {true, WithCrLfLineEnds(input.substr(start)), input.size()};
            return {true, WithCrLfLineEnds(input.substr(start, end - start)), end + End.size()};
        }
        p = p + k < input.size() ? p + k + 1 : input.size();
        if (p == input.size() || input[p] == '\x1A')
            return {false, {}, p};
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InputPath = ScratchFile("UPLOAD.TXT");
    DescriptionPath = ScratchFile(DescriptionFileName);
    InstallStrictHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BeginInput();
    ByteSource source{{reinterpret_cast<const char*>(data), size}};
    unsigned char choice = source.Byte();
    std::uint16_t buffer_size =
        choice < 0xC0 ? static_cast<std::uint16_t>(choice % 64 + 1) : InputAreaSize;
    std::string_view input = source.rest;
    WriteFile(InputPath, std::string(input));
    std::remove(DescriptionPath.c_str());

    EnterScratch(); // FILE_ID.DIZ is written to the current directory
    BindName(InputStream, InputPath);
    SetBuffer(InputStream, InputArea, buffer_size);
    OpenForReading(InputStream);
    CheckPendingError();
    ScanForDescription(InputStream);
    std::string rest;
    while (!AtPhysicalEnd(InputStream))
        rest += static_cast<char>(ReadChar(InputStream));
    CheckPendingError();
    CloseStream(InputStream);
    CheckPendingError();
    LeaveScratch();

    Extraction expected = ExpectedExtraction(input);
    // FILE_ID.DIZ is created exactly when a description is found.
    bool written = PathExists(DescriptionPath);
    if (written != expected.found)
        ReportMismatch("FILE_ID.DIZ written", input, expected.found ? "written" : "not written",
                       written ? "written" : "not written");
    if (expected.found) {
        std::string description = ReadFile(DescriptionPath);
        if (description != expected.description)
            ReportMismatch("FILE_ID.DIZ", input, expected.description, description);
    }
    std::string_view expected_rest = input.substr(expected.stop);
    if (rest != expected_rest)
        ReportMismatch("input left behind the scan", input, expected_rest, rest);
    return 0;
}

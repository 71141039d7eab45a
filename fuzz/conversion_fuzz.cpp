// SPDX-License-Identifier: BSD-2-Clause
// The converter's conversion of a file that holds the fuzz input (WriteSplicedText of
// vornak_routines.cpp with nothing spliced), its output checked against the model of the
// conversion rules; and the loop's fast path checked directly against the plain byte loop.
//
// The first byte of the fuzz input chooses the working file's buffer: below 0xC8 one of 1 to 200
// bytes, otherwise the stream's own. The second chooses a reader buffer of 1 to 200 bytes for the
// direct check (the run binds its reader itself, with the stream's own buffer). The rest is
// the text. The block path is checked on a longer text made of it: the text repeated past the end
// of the path's first read (ReadBlockSize), led by as many plain bytes as the reader size, so that
// every byte of it falls on a block's end in one input or another; a UTF-16 text's mark stays in
// front. The model converts a text behind a UTF-16 byte-order mark in 16-bit units, as the loop
// does.

#include "command_line.h"
#include "converter_model.h"
#include "fuzz_support.h"
#include "normalizing_copy.h"
#include "transfer_sizes.h"

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

// The program's own routines, as the program links them.
#include "vornak_routines.h"

namespace {

std::string InputPath, WorkingPath, CopyPath;
char ProgramName[] = "vornak";
char* Arguments[3];
TextWriter WorkingFile;
unsigned char WriterArea[200];

struct Copy {
    std::string bytes;
    Transfers transfers;
};

// The converter's conversion loop, its bytes moved by `path`, from the input to a copy. The strict
// host ends the input on any failing call; a failure the loop or the closes still record ends it
// through the kit's failure, as a crash, as well.
Copy Copied(std::uint16_t reader_size, std::uint16_t writer_size, ConversionPath path) {
    TakeTransfers();
    const NormalizedCopy copy = CopyNormalized(InputPath, CopyPath, reader_size, writer_size, path);
    Transfers transfers = TakeTransfers();
    if (copy.loop_error != 0 || copy.close_error != 0)
        KitFailure("the copy failed with " + std::to_string(copy.loop_error) + ", closing with " +
                   std::to_string(copy.close_error));
    return {ReadFile(CopyPath), transfers};
}

std::string Describe(const Transfers& transfers) {
    std::string text;
    for (const auto& [call, size] : transfers)
        text += std::string(HostCallNames[static_cast<std::size_t>(call)]) + " " +
                std::to_string(size) + "\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InputPath = ScratchFile("INPUT.TXT");
    WorkingPath = ScratchFile("INPUT.$$$");
    CopyPath = ScratchFile("COPY.TXT");
    Arguments[0] = ProgramName;
    Arguments[1] = InputPath.data();
    SetCommandLine(2, Arguments);
    InstallStrictHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BeginInput();
    ByteSource source{{reinterpret_cast<const char*>(data), size}};
    const unsigned char writer_choice = source.Byte();
    const auto reader_size = static_cast<std::uint16_t>(source.Byte() % 200 + 1);
    const std::string_view input = source.rest;
    WriteFile(InputPath, std::string(input));

    BindName(WorkingFile, WorkingPath);
    if (writer_choice < 0xC8)
        SetBuffer(WorkingFile, WriterArea, static_cast<std::uint16_t>(writer_choice % 200 + 1));
    const std::uint16_t writer_size = WorkingFile.buffer_size;
    OpenForWriting(WorkingFile);
    CheckPendingError();
    WriteSplicedText(WorkingFile, SpliceSides::None);
    CloseStream(WorkingFile);
    CheckPendingError();

    const std::string converted = ReadFile(WorkingPath);
    const std::string expected = ConvertedText(input);
    if (converted != expected)
        ReportMismatch("converted text", input, expected, converted);

    // The byte loop at the chosen reader size, whose refills split UTF-16 units where the size is
    // odd, is the conversion; the fast path must move exactly what it moves, through the same
    // transfers.
    const Copy byte_loop = Copied(reader_size, writer_size, ConversionPath::ByteLoop);
    if (byte_loop.bytes != expected)
        ReportMismatch("byte loop's bytes at the chosen reader size", input, expected,
                       byte_loop.bytes);
    const Copy fast = Copied(reader_size, writer_size, ConversionPath::Spans);
    if (fast.bytes != byte_loop.bytes)
        ReportMismatch("fast path's bytes (against the byte loop's)", input, byte_loop.bytes,
                       fast.bytes);
    if (fast.transfers != byte_loop.transfers)
        ReportMismatch("fast path's transfers (against the byte loop's)", input,
                       Describe(byte_loop.transfers), Describe(fast.transfers));

    // The block path across a block's end: the conversion, written in whole buffers of the writer
    // until the close hands on what the last of them holds.
    // A UTF-16 text keeps its mark in front.
    const std::size_t mark = UnitOrderOf(input) != UnitOrder::None ? 2 : 0;
    if (input.size() == mark)
        return 0;
    std::string long_text = std::string(input.substr(0, mark)) + std::string(reader_size, 'x');
    while (long_text.size() < ReadBlockSize + 256)
        long_text += input.substr(mark);
    WriteFile(InputPath, long_text);
    const Copy blocks = Copied(reader_size, writer_size, ConversionPath::Blocks);
    const std::string long_expected = ConvertedText(long_text);
    if (blocks.bytes != long_expected)
        ReportMismatch("block path's bytes", long_text, long_expected, blocks.bytes);
    std::size_t writes = 0;
    for (const auto& [call, size] : blocks.transfers)
        writes += call == HostCall::Write ? 1 : 0;
    for (const auto& [call, size] : blocks.transfers)
        if (call == HostCall::Write && --writes != 0 && size % writer_size != 0)
            ReportMismatch("block path's writes (whole buffers but the last)", long_text, "",
                           Describe(blocks.transfers));
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "vornak_routines.h"

#include "command_line.h"
#include "console.h"
#include "console_messages.h"
#include "file_names.h"
#include "run_control.h"
#include "stream_blocks.h"
#include "stream_spans.h"

#include <source_location>
#include <string_view>

namespace {

TextWriter WorkingFile;
TextReader InputStream;
TextReader AppendStream;
NameText SwitchText;
NameText WorkingName;
// The input's extension, as the working name's split cut it: a view into the argument.
std::string_view InputExtension;

constexpr std::string_view WorkingExtension = ".$$$";

constexpr std::string_view HelpLines[] = {
    "Vornak Version 1.0 BETA",
    "Copyright (c) 2026, the makers of Vornak and Quiben. All rights reserved.",
    "-------------------------------------------------------------------------",
    "This program converts Amiga-ASCII-Files for PC-Format.",
    "It automatically detects if the file is already in PC-Format.",
    "",
    "The first file is the file to be converted. The second is the file",
    "that should be appended. The character shows if the second file",
    "should be appended at the [S]tart, [E]nd or at [B]oth places of the",
    "file. If there is only given the first file, the file is only converted.",
    "",
    "Usage  : VORNAK [Text-File] [Append-File] [S/E/B]",
    "Example: VORNAK FILENAME.TXT",
    "Example: VORNAK FILENAME.TXT BBS.ADD /B ",
};
static_assert(HelpLines[1].size() == 73 && HelpLines[2].size() == HelpLines[1].size());

[[noreturn]] void ShowHelpScreen() {
    ClearScreen();
    PutLines(HelpLines);
    EndRun(0);
}

// The append file, byte for byte, up to its end of text; opened afresh for every copy.
void CopyVerbatim(TextWriter& working_file) {
    BindName(AppendStream, ArgAt(2));
    OpenForReading(AppendStream);
    CheckPendingError();
    for (;;) {
        unsigned char byte = ReadChar(AppendStream);
        CheckPendingError();
        PutChar(working_file, byte);
        CheckPendingError();
        bool at_end = AtEndOfText(AppendStream);
        CheckPendingError();
        if (at_end)
            break;
    }
    CloseStream(AppendStream);
    CheckPendingError();
}

void BuildNames() {
    const PathParts parts = PartsOf(ArgAt(1));
    WorkingName.Assign(parts.dir);
    if (parts.dir_overlong)
        WorkingName.MarkOverlong();
    WorkingName.Append(parts.name);
    WorkingName.Append(WorkingExtension);
    InputExtension = parts.ext;
}

[[noreturn]] void RefuseInputAsWorkingFile() {
    EndWithMessageOnNewLine("Input is its own working file: ", ArgAt(1));
}

// Refuses runs whose working file would destroy a file the run still needs. A working name that
// leads to the input is refused at the create (OpenUnlessInput); a run with an append file asks
// that first, so that its refusals keep their order.
void RefuseWorkingFileClashes() {
    const bool append_tested = !ArgAt(2).empty() && !ArgAt(3).empty();
    if (InputExtension == WorkingExtension ||
        (append_tested && SameFile(ArgAt(1), WorkingName.View())))
        RefuseInputAsWorkingFile();
    if (append_tested && (ArgAt(2) == WorkingName.View() || SameFile(ArgAt(2), WorkingName.View())))
        EndWithMessageOnNewLine("Append file is the working file: ", ArgAt(2));
}

// The conversion's failures are reported at one check site for each kind of step, whichever path
// or loop made it: the reads, the end tests (which make the refills) and the writes.
constexpr std::source_location ConversionReadCheck = std::source_location::current();
constexpr std::source_location ConversionEndCheck = std::source_location::current();
constexpr std::source_location ConversionWriteCheck = std::source_location::current();

// How the rest of a text is converted: byte by byte, or in the 16-bit units of UTF-16.
enum class TextOrder { Bytes, LittleEndian, BigEndian };

constexpr unsigned char CarriageReturn = 0x0D, LineFeed = 0x0A;

// The byte ahead, or -1 at the physical end; the end test of the loops.
int PeekInput(TextReader& input) {
    const int ahead = PeekChar(input);
    CheckPendingError(ConversionEndCheck);
    return ahead;
}

// Writes the byte ahead, which there is, unchanged.
void MoveByte(TextReader& input, TextWriter& output) {
    PutChar(output, ReadChar(input));
    CheckPendingError(ConversionWriteCheck);
}

// Behind a first byte of FF or FE, written as the byte loop writes it: takes the rest of a UTF-16
// byte-order mark, FF FE (little-endian) or FE FF (big-endian), if one follows. FF FE 00 00 marks
// UTF-32, whose text stays bytes; until the fourth byte tells, each byte is one that the byte loop
// and the units write alike, so they are moved one by one with the byte loop's end tests. Answers
// how the rest goes on: bytes behind the last byte moved, units at a unit's start.
TextOrder TakeByteOrderMark(TextReader& input, TextWriter& output, unsigned char first) {
    const int second = PeekInput(input);
    if (first == 0xFE && second == 0xFF) {
        MoveByte(input, output);
        return TextOrder::BigEndian;
    }
    if (first != 0xFF || second != 0xFE)
        return TextOrder::Bytes;
    MoveByte(input, output);
    if (PeekInput(input) != 0x00)
        return TextOrder::LittleEndian;
    MoveByte(input, output);
    const int fourth = PeekInput(input);
    if (fourth == 0x00)
        return TextOrder::Bytes;
    if (fourth > 0)
        MoveByte(input, output); // 00 and a byte other than 00: a unit that is not a line end
    return TextOrder::LittleEndian;
}

// CR LF as units, big-endian and little-endian.
constexpr unsigned char LineEndUnits[2][4] = {{0x00, 0x0D, 0x00, 0x0A}, {0x0D, 0x00, 0x0A, 0x00}};

// The unit loop, from a unit's start behind the mark: the byte loop's rules in 16-bit units of
// the given order. A CR unit is dropped, an LF unit becomes CR LF units, the text ends in front
// of a U+001A unit, and every other unit passes, surrogates included; a last odd byte passes.
// The byte loop writes its end marker only when its first read finds nothing; here the mark is the
// first unit and always there, so no end-marker unit is ever written, and a mark alone stays so.
void ConvertUnits(TextReader& input, TextWriter& output, TextOrder order) {
    const bool little = order == TextOrder::LittleEndian;
    for (;;) {
        const int first = PeekInput(input);
        if (first < 0)
            return;
        ReadChar(input);
        const int second = PeekInput(input);
        const unsigned char unit[2] = {static_cast<unsigned char>(first),
                                       static_cast<unsigned char>(second)};
        const unsigned char* bytes = unit;
        std::size_t count = 1; // a last odd byte
        if (second >= 0) {
            ReadChar(input);
            const int high = little ? second : first;
            const int low = little ? first : second;
            if (high == 0 && low == EndOfTextByte)
                return;
            if (high == 0 && low == CarriageReturn)
                continue;
            const bool line_end = high == 0 && low == LineFeed;
            bytes = line_end ? LineEndUnits[little] : unit;
            count = line_end ? 4 : 2;
        }
        for (std::size_t i = 0; i < count; ++i)
            PutChar(output, bytes[i]);
        CheckPendingError(ConversionWriteCheck);
        if (second < 0)
            return;
    }
}

// The input (argument 1), opened, converted into the open working file by the given path, and
// closed. After an append file the writer's transfers no longer end where the host's write
// blocks end, and block-sized writes would meet a full disk elsewhere: there the spans keep every
// write where the byte loop makes it.
void ConvertInput(TextWriter& working_file, ConversionPath path) {
    BindName(InputStream, ArgAt(1));
    OpenForReading(InputStream);
    CheckPendingError();
    ConvertText(InputStream, working_file, path);
    CloseStream(InputStream);
    CheckPendingError();
}

} // namespace

SpliceSides SelectSplice() {
    if (ArgAt(2).empty() || ArgAt(3).empty())
        return SpliceSides::None;
    if (!FileExists(ArgAt(2)))
        EndWithMessageOnNewLine("File not found: ", ArgAt(2));
    SwitchText.Assign(ArgAt(3));
    if (SwitchText.length < 2)
        return SpliceSides::None;
    switch (AsciiUpperCase(static_cast<unsigned char>(SwitchText.bytes[1]))) {
    case 'S':
        return SpliceSides::Start;
    case 'E':
        return SpliceSides::End;
    case 'B':
        return SpliceSides::Both;
    default:
        return SpliceSides::None;
    }
}

void ConvertText(TextReader& input, TextWriter& output, ConversionPath path) {
    if (path == ConversionPath::Blocks)
        LendBlock(input);
    for (bool first = true;; first = false) {
        unsigned char byte = ReadChar(input);
        CheckPendingError(ConversionReadCheck);
        PutNormalized(output, byte, ConversionWriteCheck);
        // The first byte is taken whatever it is; only a byte-order mark there changes the rest.
        if (first && (byte == 0xFF || byte == 0xFE)) {
            if (const TextOrder order = TakeByteOrderMark(input, output, byte);
                order != TextOrder::Bytes) {
                ConvertUnits(input, output, order);
                break;
            }
        }
        if (path == ConversionPath::Blocks) {
            // Its writes' failures end the run at the write check; a read's stays pending for
            // the end test, as a refill's does.
            if (PutNormalizedBlocks(input, output, ConversionWriteCheck) == BlockEnd::Physical)
                break;
        } else {
            // What the buffer holds moves in one go, exactly as the loop would move it.
            if (path == ConversionPath::Spans)
                PutNormalizedSpan(input, output);
            CheckPendingError(ConversionWriteCheck);
        }
        bool at_end = AtEndOfText(input);
        CheckPendingError(ConversionEndCheck);
        if (at_end)
            break;
    }
    ReturnBlock(input);
}

void WriteSplicedText(TextWriter& working_file, SpliceSides sides) {
    const bool in_front = sides == SpliceSides::Start || sides == SpliceSides::Both;
    if (in_front)
        CopyVerbatim(working_file);
    ConvertInput(working_file, in_front ? ConversionPath::Spans : ConversionPath::Blocks);
    if (sides == SpliceSides::End || sides == SpliceSides::Both)
        CopyVerbatim(working_file);
}

void RunVornak(int argc, char** argv) {
    StartRun(argc, argv);
    SetTextAttribute(7);
    if (ArgCount() < 1)
        ShowHelpScreen();
    if (!FileExists(ArgAt(1)))
        EndWithMessageOnNewLine("File not found: ", ArgAt(1));
    TakeInput(ArgAt(1));
    // Another run on this file, or on a sibling name whose working file it is about to become,
    // must find it taken.
    HoldFile(ArgAt(1));
    CheckPendingError();
    const SpliceSides sides = SelectSplice();
    BuildNames();
    RefuseWorkingFileClashes();

    BindName(WorkingFile, WorkingName.View());
    if (!OpenUnlessInput(WorkingFile, ArgAt(1)))
        RefuseInputAsWorkingFile();
    CheckPendingError();
    // A device at the working name would swallow the text, and the rename would then put the
    // device in the input's place: only a regular file can become the result.
    if (WorkingFile.device)
        AbortRun(ErrorAccessDenied);
    WriteSplicedText(WorkingFile, sides);
    // The converted text must be on disk before it takes the input's place.
    SyncStream(WorkingFile);
    CheckPendingError();
    // Only now, just before the replace: until its text is complete the working file is the
    // running user's alone, and the input's owner may have changed its mode during the run.
    CopyPermissions(ArgAt(1), WorkingFile);
    CheckPendingError();
    CloseStream(WorkingFile);
    CheckPendingError();

    // One rename puts the result in the input's place: the name never goes missing, no other run
    // can take it in between, and a file that took the input's name meanwhile is left alone.
    BindName(WorkingFile, WorkingName.View());
    RenameOver(WorkingFile, ArgAt(1));
    CheckPendingError();
    EndRun(0);
}

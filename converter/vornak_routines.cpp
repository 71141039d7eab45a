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

TextWriter WorkingFile;
SpliceMode Splice = SpliceNone;

namespace {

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
void CopyVerbatim() {
    BindName(AppendStream, ArgAt(2));
    OpenForReading(AppendStream);
    CheckPendingError();
    for (;;) {
        unsigned char byte = ReadChar(AppendStream);
        CheckPendingError();
        PutChar(WorkingFile, byte);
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

// Refuses runs whose working file would destroy a file the run still needs.
void RefuseWorkingFileClashes() {
    if (InputExtension == WorkingExtension || SameFile(ArgAt(1), WorkingName.View()))
        EndWithMessageOnNewLine("Input is its own working file: ", ArgAt(1));
    bool append_tested = !ArgAt(2).empty() && !ArgAt(3).empty();
    if (append_tested && (ArgAt(2) == WorkingName.View() || SameFile(ArgAt(2), WorkingName.View())))
        EndWithMessageOnNewLine("Append file is the working file: ", ArgAt(2));
}

// The conversion's write failures are reported at one check site, whichever path wrote.
constexpr std::source_location ConversionWriteCheck = std::source_location::current();

} // namespace

void SelectSplice() {
    if (ArgAt(2).empty() || ArgAt(3).empty())
        return;
    if (!FileExists(ArgAt(2)))
        EndWithMessageOnNewLine("File not found: ", ArgAt(2));
    SwitchText.Assign(ArgAt(3));
    Splice = SpliceNone;
    if (SwitchText.length < 2)
        return;
    switch (AsciiUpperCase(static_cast<unsigned char>(SwitchText.bytes[1]))) {
    case 'S':
        Splice = SpliceStart;
        break;
    case 'E':
        Splice = SpliceEnd;
        break;
    case 'B':
        Splice = SpliceBoth;
        break;
    default:
        break;
    }
}

void ConvertText(TextReader& input, TextWriter& output, ConversionPath path) {
    if (path == ConversionPath::Blocks)
        LendBlock(input);
    for (;;) {
        unsigned char byte = ReadChar(input);
        CheckPendingError();
        PutNormalized(output, byte, ConversionWriteCheck);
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
        CheckPendingError();
        if (at_end)
            break;
    }
    ReturnBlock(input);
}

void ConvertInput() {
    BindName(InputStream, ArgAt(1));
    OpenForReading(InputStream);
    CheckPendingError();
    // After an append file the writer's transfers no longer end where the host's write blocks
    // end, and block-sized writes would meet a full disk elsewhere: the spans keep every write
    // where the byte loop makes it.
    const bool after_append = Splice == SpliceStart || Splice == SpliceBoth;
    ConvertText(InputStream, WorkingFile,
                after_append ? ConversionPath::Spans : ConversionPath::Blocks);
    CloseStream(InputStream);
    CheckPendingError();
}

void WriteSplicedText() {
    if (Splice == SpliceStart || Splice == SpliceBoth)
        CopyVerbatim();
    ConvertInput();
    if (Splice == SpliceEnd || Splice == SpliceBoth)
        CopyVerbatim();
}

void RunVornak(int argc, char** argv) {
    StartRun(argc, argv);
    SetTextAttribute(7);
    if (ArgCount() < 1)
        ShowHelpScreen();
    if (!FileExists(ArgAt(1)))
        EndWithMessageOnNewLine("File not found: ", ArgAt(1));
    // Another run on this file, or on a sibling name whose working file it is about to become,
    // must find it taken.
    HoldFile(ArgAt(1));
    CheckPendingError();
    SelectSplice();
    BuildNames();
    RefuseWorkingFileClashes();

    BindName(WorkingFile, WorkingName.View());
    OpenForWriting(WorkingFile);
    CheckPendingError();
    // A device at the working name would swallow the text, and the rename would then put the
    // device in the input's place: only a regular file can become the result.
    if (WorkingFile.device)
        AbortRun(ErrorAccessDenied);
    WriteSplicedText();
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

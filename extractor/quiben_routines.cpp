// SPDX-License-Identifier: BSD-2-Clause
#include "quiben_routines.h"

#include "command_line.h"
#include "console_messages.h"
#include "file_names.h"
#include "run_control.h"
#include "stream_spans.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::string_view BeginMarker = "@BEGIN_FILE_ID.DIZ";
constexpr std::string_view EndMarker = "@END";
// The description is written beside FILE_ID.DIZ and takes its name in one rename, so that a
// reader finds the old description or the new one, whole. Converting FILE_ID.DIZ uses the same
// working name, so that the two tools keep off each other's run through its lock.
constexpr std::string_view WorkingName = "FILE_ID.$$$";

constexpr std::string_view UsageLines[] = {
    "",
    "Quiben: Version 1.0 BETA",
    "Copyright (c) 2026, the makers of Vornak and Quiben. All rights reserved.",
    "",
    "Usage: QUIBEN <FileName.TXT>",
};

TextReader InputStream;
unsigned char InputArea[InputAreaSize];
TextWriter DescriptionFile;

// Reads bytes for as long as they continue the marker; true once all of it was read. The byte
// that breaks a match is consumed with it.
bool MatchBeginMarker(TextReader& input) {
    for (char marker_byte : BeginMarker) {
        unsigned char byte = ReadChar(input);
        CheckPendingError();
        if (AsciiUpperCase(byte) != static_cast<unsigned char>(marker_byte))
            return false;
    }
    return true;
}

void PutMarkerPrefix(std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        PutNormalized(DescriptionFile, static_cast<unsigned char>(EndMarker[i]));
}

// Copies what follows the begin marker up to "@END" or the physical end of the input. The bytes
// of an end marker that breaks off are text like any other, and the byte that broke it may begin
// the end marker itself, so "@@END" copies one "@".
void CopyDescription(TextReader& input) {
    // What the rename would replace is refused before anything is written.
    CheckReplaceable(DescriptionFileName);
    CheckPendingError();
    BindName(DescriptionFile, WorkingName);
    OpenForWriting(DescriptionFile);
    CheckPendingError();
    // A device at the working name would swallow the description and then take FILE_ID.DIZ's
    // place.
    if (DescriptionFile.device)
        AbortRun(ErrorAccessDenied);
    std::size_t matched = 0;
    for (;;) {
        bool at_physical_end = AtPhysicalEnd(input);
        CheckPendingError();
        if (at_physical_end) {
            PutMarkerPrefix(matched);
            break;
        }
        unsigned char byte = ReadChar(input);
        CheckPendingError();
        if (byte == static_cast<unsigned char>(EndMarker[matched])) {
            if (++matched == EndMarker.size())
                break;
            continue;
        }
        PutMarkerPrefix(matched);
        matched = 0;
        if (byte == static_cast<unsigned char>(EndMarker[0]))
            matched = 1;
        else
            PutNormalized(DescriptionFile, byte);
    }
    SyncStream(DescriptionFile);
    CheckPendingError();
    // A description may be private text: it is opened to nobody the input is closed to.
    LimitPermissions(input.BoundName.View(), DescriptionFile);
    CheckPendingError();
    CloseStream(DescriptionFile);
    CheckPendingError();
    BindName(DescriptionFile, WorkingName);
    RenameOver(DescriptionFile, DescriptionFileName);
    CheckPendingError();
}

} // namespace

void ScanForDescription(TextReader& input) {
    for (;;) {
        bool found = MatchBeginMarker(input);
        if (found) {
            CopyDescription(input);
        } else {
            // Each byte before the next "@" or 0x1A would be a step of its own that fails at once
            // and is followed by no end.
            SkipToByte(input, '@');
        }
        bool at_end = AtEndOfText(input);
        CheckPendingError();
        if (at_end || found)
            return;
    }
}

void RunQuiben(int argc, char** argv) {
    StartRun(argc, argv);
    if (ArgCount() < 1) {
        PutLines(UsageLines);
        EndRun(0);
    }
    std::string_view input_name = ArgAt(1);
    if (!FileExists(input_name))
        EndWithMessage("File not found ", input_name);
    TakeInput(input_name);
    // Replacing either file would lose the input: the description's working file is cleared when
    // it is created, and the description takes FILE_ID.DIZ's place.
    if (SameFile(input_name, DescriptionFileName))
        EndWithMessage("Input file is FILE_ID.DIZ itself: ", input_name);
    if (SameFile(input_name, WorkingName))
        EndWithMessage("Input file is FILE_ID.$$$ itself: ", input_name);

    BindName(InputStream, input_name);
    SetBuffer(InputStream, InputArea, InputAreaSize);
    CheckPendingError();
    OpenForReading(InputStream);
    CheckPendingError();
    ScanForDescription(InputStream);
    CloseStream(InputStream);
    CheckPendingError();
    EndRun(0);
}

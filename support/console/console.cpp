// SPDX-License-Identifier: BSD-2-Clause
#include "console.h"

#include "character_cells.h"
#include "host.h"
#include "run_end.h"
#include "transfer_sizes.h"
#include "utf8_sequences.h"

#include <csignal>
#include <cstring>

namespace {

constexpr std::uint8_t BreakExitStatus = 255;
constexpr int FallbackColumns = 80;
constexpr int FallbackRows = 25;

// The values are those of a run's start. The record is laid into the program with them, beside
// data the start-up writes anyway: in the zeroed data it would take a page of its own.
struct ConsoleState {
    bool set_up = false; // the screen was asked about (SetUpScreen)
    bool screen = false;
    int columns = 0, rows = 0;
    // Where the next character goes, and where the host's cursor was placed last.
    int column = 0, row = 0;
    int placed_column = 0, placed_row = 0;
    int attribute = host::screen::OwnColours; // an attribute byte, or OwnColours
    // Given by SetTextAttribute: the attribute found under the cursor no longer counts.
    bool attribute_given = false;
    // The start of a UTF-8 sequence that the bytes painted so far end inside. A long name reaches
    // the console in buffer-sized transfers, so one character may arrive in two calls: its bytes
    // are held back until its last byte shows it complete, or another byte shows it broken.
    unsigned char held[MostHeldBytes + 1] = {};
    std::uint8_t held_count = 0;
    volatile std::sig_atomic_t break_pending = 0;
};

ConsoleState Console;

// Bytes are painted in chunks of at most PaintChunkSize; a chunk may first paint the bytes held
// from the one before it, at most the longest sequence less one.
static_assert(MostHeldBytes + 1 == SequenceLength(0xF0));

// What one chunk becomes when standard error is no screen: sent with a single write. A byte
// never becomes more than one.
struct Painting {
    unsigned char bytes[MostPaintedBytes];
    std::size_t length;
};

// A byte that a terminal obeys rather than shows: C0 and DEL, and 0x80-0x9F, which terminals
// take for the 8-bit C1 controls (0x9B introduces a control sequence as "ESC [" does).
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0);
}

// The last character filled its row on a screen that moves the cursor on only before the next.
bool RowFull() {
    return !host::ScreenWrapsAtOnce && Console.screen && Console.column >= Console.columns;
}

void PlaceCursor() {
    Console.placed_column = Console.column;
    Console.placed_row = Console.row;
    host::screen::PlaceCursor(Console.column, Console.row);
}

// The host's cursor goes where the record has it, if it is not there yet.
void FollowCursor() {
    if (Console.column != Console.placed_column || Console.row != Console.placed_row)
        PlaceCursor();
}

// One row down; on the bottom row the contents move up instead.
void LineFeed() {
    if (Console.row < Console.rows - 1)
        ++Console.row;
    else
        host::screen::ScrollUp(1, Console.attribute);
}

// Every carriage return places the cursor, also where it is already: a terminal is sent one for
// each.
void CarriageReturn() {
    Console.column = 0;
    PlaceCursor();
}

// A full row breaks before the next character, never inside one.
void BreakFullRow() {
    if (!RowFull())
        return;
    CarriageReturn();
    LineFeed();
}

// How many cells of the screen the character takes: one, unless the host's screen shows it two
// cells wide.
int CellsOf(const unsigned char* bytes, std::size_t count) {
    if constexpr (!host::ScreenCountsWideCharacters)
        return 1;
    if (count < 2 || SequenceLength(bytes[0]) != count)
        return 1;
    return host::CellsOf(DecodeSequence(bytes, count));
}

// A character two cells wide that would stick out of the row goes to the next row whole, as the
// console's own writing puts it; the last cell of the row is painted blank.
void WrapBeforeWideCharacter() {
    static constexpr unsigned char Blank = ' ';
    FollowCursor();
    host::screen::WriteCell(&Blank, 1, Console.attribute);
    Console.column = 0;
    LineFeed();
}

// A character in a cell of its own, or in two.
void PutCell(Painting& out, const unsigned char* bytes, std::size_t count) {
    if (!Console.screen) {
        std::memcpy(out.bytes + out.length, bytes, count);
        out.length += count;
        return;
    }
    BreakFullRow();
    int cells = CellsOf(bytes, count);
    if (Console.column > 0 && Console.column + cells > Console.columns)
        WrapBeforeWideCharacter();
    FollowCursor();
    host::screen::WriteCell(bytes, count, Console.attribute);
    Console.column += cells;
    if (host::ScreenWrapsAtOnce && Console.column >= Console.columns) {
        Console.column = 0;
        LineFeed();
    }
}

void PutCell(Painting& out, unsigned char byte) {
    PutCell(out, &byte, 1);
}

void PutCarriageReturn(Painting& out) {
    if (!Console.screen) {
        out.bytes[out.length++] = 0x0D;
        return;
    }
    BreakFullRow();
    CarriageReturn();
}

void PutLineFeed(Painting& out) {
    if (!Console.screen) {
        out.bytes[out.length++] = 0x0A;
        return;
    }
    BreakFullRow();
    LineFeed();
}

// A byte that shares the cell of the byte before it.
void PutStray(Painting& out, unsigned char byte) {
    if (!Console.screen) {
        out.bytes[out.length++] = byte;
        return;
    }
    FollowCursor();
    host::screen::WriteCell(&byte, 1, Console.attribute);
}

// Whether `byte` continues the held sequence well-formed.
bool ContinuesHeld(unsigned char byte) {
    return ContinuesSequence(Console.held[0], Console.held_count, byte);
}

// A byte outside any well-formed sequence. One of 0xA0-0xBF passes as a continuation byte would,
// sharing the cell of the byte before it; every other one takes a cell of its own, a control
// as "?".
void PutSingle(Painting& out, unsigned char byte) {
    if (byte >= 0xA0 && byte < 0xC0)
        PutStray(out, byte);
    else if (byte == 0x0D)
        PutCarriageReturn(out);
    else if (byte == 0x0A)
        PutLineFeed(out);
    else
        PutCell(out, IsControl(byte) ? static_cast<unsigned char>('?') : byte);
}

// The held sequence, complete: one character in one cell. U+0080-U+009F (C2 80 - C2 9F) are the
// C1 controls, which a UTF-8 terminal obeys as it does the 8-bit bytes: one "?" for the sequence.
void PutHeldCharacter(Painting& out) {
    if (Console.held[0] == 0xC2 && Console.held[1] < 0xA0)
        PutCell(out, '?');
    else
        PutCell(out, Console.held, Console.held_count);
    Console.held_count = 0;
}

// The held sequence cannot be completed: its bytes are painted one by one, each outside any
// sequence, so its continuation bytes from 0x80 to 0x9F become "?".
void PutHeldBroken(Painting& out) {
    for (std::size_t i = 0; i < Console.held_count; ++i)
        PutSingle(out, Console.held[i]);
    Console.held_count = 0;
}

void PutMappedByte(Painting& out, unsigned char byte);

void PutByte(Painting& out, unsigned char byte) {
    if constexpr (host::ScreenMapsEveryByte) {
        if (byte == 0x0D)
            PutCarriageReturn(out);
        else if (byte == 0x0A)
            PutLineFeed(out);
        else
            PutCell(out, byte);
    } else {
        PutMappedByte(out, byte);
    }
}

// The terminal's map: a UTF-8 character in one cell, controls as "?".
void PutMappedByte(Painting& out, unsigned char byte) {
    if (Console.held_count > 0) {
        if (ContinuesHeld(byte)) {
            Console.held[Console.held_count++] = byte;
            if (Console.held_count == SequenceLength(Console.held[0]))
                PutHeldCharacter(out);
            return;
        }
        PutHeldBroken(out);
    }
    if (SequenceLength(byte) > 0) {
        Console.held[0] = byte;
        Console.held_count = 1;
        return;
    }
    PutSingle(out, byte);
}

// The end of a paint: the bytes go out, or the screen shows the cells with the cursor after them.
void FinishPainting(const Painting& out) {
    if (!Console.screen) {
        host::WriteAllBytes(host::StandardErrorHandle, out.bytes, out.length);
        return;
    }
    FollowCursor();
    host::screen::Show();
}

void SetUpScreen();

void PaintChunk(const unsigned char* bytes, std::size_t count) {
    if (count == 0)
        return;
    SetUpScreen();
    for (; count > PaintChunkSize; bytes += PaintChunkSize, count -= PaintChunkSize)
        PaintChunk(bytes, PaintChunkSize); // keeps each piece within the painting's room
    Painting out;
    out.length = 0;
    for (std::size_t i = 0; i < count; ++i)
        PutByte(out, bytes[i]);
    FinishPainting(out);
}

// Nothing will complete the held sequence (the stream closed, or the screen is cleared): it is
// painted as broken.
void PaintHeld() {
    if (host::ScreenMapsEveryByte || Console.held_count == 0)
        return; // where every byte is a cell, none is ever held
    Painting out;
    out.length = 0;
    PutHeldBroken(out);
    FinishPainting(out);
}

void ActOnBreak() {
    if (!Console.break_pending)
        return;
    Console.break_pending = 0;
    SetUpScreen();
    if (Console.screen)
        host::DiscardTerminalInput(host::StandardInputHandle);
    static constexpr unsigned char BreakLine[] = {'^', 'C', 0x0D, 0x0A};
    PaintChunk(BreakLine, sizeof BreakLine);
    EndRunFromBelow(BreakExitStatus);
}

// A screen in a graphics mode is put in the text mode first. Where the cursor cannot be read
// back it is taken to be at the start of the bottom row, and where the attribute under it
// cannot, the console paints in the screen's own colours until it is given one.
void PrepareScreen() {
    if (!host::screen::IsTextMode(host::screen::DisplayMode()))
        host::screen::SetDisplayMode(host::screen::TextMode80);
    host::screen::Size size = host::screen::ScreenSize();
    Console.columns = size.columns > 0 ? size.columns : FallbackColumns;
    Console.rows = size.rows > 0 ? size.rows : FallbackRows;
    if (!host::screen::ReadCursor(&Console.column, &Console.row)) {
        Console.column = 0;
        Console.row = Console.rows - 1;
    }
    Console.placed_column = Console.column;
    Console.placed_row = Console.row;
    std::uint8_t attribute = 0;
    if (host::screen::AttributeAtCursor(&attribute) && !Console.attribute_given)
        Console.attribute = attribute;
}

// Where the host has the screen's set-up wait (host::ScreenSetUpAtStart), it comes before the
// first paint, the first clear or a break's discard of typed input. Until then nothing was
// painted, held or placed.
void SetUpScreen() {
    if (Console.set_up)
        return;
    Console.set_up = true;
    Console.screen = host::screen::IsScreen();
    if (Console.screen)
        PrepareScreen();
}

} // namespace

void ConsoleStart() {
    Console = {};
    host::InstallBreakHandler(&Console.break_pending);
    if (host::ScreenSetUpAtStart)
        SetUpScreen();
}

void SetTextAttribute(std::uint8_t attribute) {
    Console.attribute = attribute;
    Console.attribute_given = true;
}

void ClearScreen() {
    SetUpScreen();
    PaintHeld(); // it belongs on the screen that is cleared
    if (!Console.screen)
        return;
    host::screen::Clear(Console.attribute);
    if (!host::screen::ReadCursor(&Console.column, &Console.row))
        Console.column = Console.row = 0;
    Console.placed_column = Console.column;
    Console.placed_row = Console.row;
    host::screen::Show();
}

void PaintConsole(const unsigned char* bytes, std::size_t count) {
    PaintChunk(bytes, count);
    ActOnBreak();
}

void ConsoleClosed() {
    PaintHeld();
    if (Console.set_up && RowFull()) {
        // The last character filled its row: the cursor belongs on the next one.
        BreakFullRow();
        FollowCursor();
        host::screen::Show();
    }
    ActOnBreak();
}

void ConsoleFinish() {
    if (Console.set_up && Console.screen)
        host::screen::FinishScreen();
}

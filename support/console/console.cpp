// SPDX-License-Identifier: BSD-2-Clause
#include "console.h"

#include "colour_order.h"
#include "host.h"
#include "run_end.h"

#include <csignal>
#include <cstring>
#include <string_view>

namespace {

constexpr std::uint8_t BreakExitStatus = 255;
constexpr int FallbackColumns = 80;

struct ConsoleState {
    bool terminal;
    int columns;
    int cursor_column;
    std::uint8_t attribute;
    bool attribute_set;     // SetTextAttribute was called
    bool attribute_pending; // the attribute still has to be sent before the next painted byte
    bool colours_sent;
    // The start of a UTF-8 sequence that the bytes painted so far end inside. A long name reaches
    // the console in buffer-sized transfers, so one character may arrive in two calls: its bytes
    // are held back until its last byte shows it complete, or another byte shows it broken.
    unsigned char held[4];
    std::uint8_t held_count;
    volatile std::sig_atomic_t break_pending;
};

ConsoleState Console;

// Bytes are painted in chunks of at most this many, each expanded in a buffer on the stack.
constexpr std::size_t PaintChunkSize = 128;
// A chunk may first paint the bytes held from the one before it: at most a sequence less one.
constexpr std::size_t MostHeld = 3;
// Largest expansion of one byte: a wrap in front of it.
constexpr std::size_t ChunkExpansion = 3;
constexpr std::size_t SequenceRoom = 32;

// What one chunk expands to, with one colour sequence in front: sent with a single write.
struct Painting {
    unsigned char bytes[(PaintChunkSize + MostHeld) * ChunkExpansion + SequenceRoom];
    std::size_t length;
};

std::size_t FormatAttribute(std::uint8_t attribute, char (&sequence)[SequenceRoom]);

void Send(const unsigned char* bytes, std::size_t count) {
    host::WriteAllBytes(host::StandardErrorHandle, bytes, count);
}

void Send(const char* text, std::size_t count) {
    Send(reinterpret_cast<const unsigned char*>(text), count);
}

// Puts the colour sequence in front of what is painted next, if one is due; returns its length.
std::size_t AppendPendingAttribute(char* out) {
    if (!Console.terminal || !Console.attribute_pending)
        return 0;
    Console.attribute_pending = false;
    Console.colours_sent = true;
    char sequence[SequenceRoom];
    std::size_t length = FormatAttribute(Console.attribute, sequence);
    std::memcpy(out, sequence, length);
    return length;
}

// A byte that a terminal obeys rather than shows: C0 and DEL, and 0x80-0x9F, which terminals
// take for the 8-bit C1 controls (0x9B introduces a control sequence as "ESC [" does).
bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0);
}

bool RowFull() {
    return Console.terminal && Console.cursor_column >= Console.columns;
}

// The length of the well-formed UTF-8 sequence that `lead` starts; 0 when it starts none.
int SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `byte` continues the held sequence well-formed. Four leads narrow the second byte's
// range, which rules out overlong forms, surrogates and values beyond U+10FFFF.
bool ContinuesHeld(unsigned char byte) {
    unsigned char low = 0x80, high = 0xBF;
    if (Console.held_count == 1) {
        switch (Console.held[0]) {
        case 0xE0:
            low = 0xA0;
            break;
        case 0xED:
            high = 0x9F;
            break;
        case 0xF0:
            low = 0x90;
            break;
        case 0xF4:
            high = 0x8F;
            break;
        default:
            break;
        }
    }
    return byte >= low && byte <= high;
}

// A full row breaks before the next character, never inside one.
void BreakFullRow(Painting& out) {
    if (!RowFull())
        return;
    out.bytes[out.length++] = 0x0D;
    out.bytes[out.length++] = 0x0A;
    Console.cursor_column = 0;
}

// A byte outside any well-formed sequence. One of 0xA0-0xBF passes as a continuation byte would,
// sharing the cell of the byte before it; every other one takes a cell of its own, a control
// as "?".
void PutSingle(Painting& out, unsigned char byte) {
    if (byte >= 0xA0 && byte < 0xC0) {
        out.bytes[out.length++] = byte;
        return;
    }
    BreakFullRow(out);
    if (byte == 0x0D) {
        Console.cursor_column = 0;
    } else if (byte != 0x0A) {
        if (IsControl(byte))
            byte = '?';
        ++Console.cursor_column;
    }
    out.bytes[out.length++] = byte;
}

// The held sequence, complete: one character in one cell. U+0080-U+009F (C2 80 - C2 9F) are the
// C1 controls, which a UTF-8 terminal obeys as it does the 8-bit bytes: one "?" for the sequence.
void PutHeldCharacter(Painting& out) {
    BreakFullRow(out);
    if (Console.held[0] == 0xC2 && Console.held[1] < 0xA0) {
        out.bytes[out.length++] = '?';
    } else {
        std::memcpy(out.bytes + out.length, Console.held, Console.held_count);
        out.length += Console.held_count;
    }
    ++Console.cursor_column;
    Console.held_count = 0;
}

// The held sequence cannot be completed: its bytes are painted one by one, each outside any
// sequence, so its continuation bytes from 0x80 to 0x9F become "?".
void PutHeldBroken(Painting& out) {
    for (std::size_t i = 0; i < Console.held_count; ++i)
        PutSingle(out, Console.held[i]);
    Console.held_count = 0;
}

void PutByte(Painting& out, unsigned char byte) {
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

void PaintChunk(const unsigned char* bytes, std::size_t count) {
    if (count == 0)
        return; // nothing painted: no colours either
    for (; count > PaintChunkSize; bytes += PaintChunkSize, count -= PaintChunkSize)
        PaintChunk(bytes, PaintChunkSize); // keeps each piece within the expansion room
    Painting out;
    out.length = AppendPendingAttribute(reinterpret_cast<char*>(out.bytes));
    for (std::size_t i = 0; i < count; ++i)
        PutByte(out, bytes[i]);
    Send(out.bytes, out.length);
}

// Nothing will complete the held sequence (the stream closed, or the screen is cleared): it is
// painted as broken.
void PaintHeld() {
    if (Console.held_count == 0)
        return;
    Painting out;
    out.length = AppendPendingAttribute(reinterpret_cast<char*>(out.bytes));
    PutHeldBroken(out);
    Send(out.bytes, out.length);
}

void ActOnBreak() {
    if (!Console.break_pending)
        return;
    Console.break_pending = 0;
    if (Console.terminal)
        host::DiscardTerminalInput(host::StandardInputHandle);
    static constexpr unsigned char BreakLine[] = {'^', 'C', 0x0D, 0x0A};
    PaintChunk(BreakLine, sizeof BreakLine);
    EndRunFromBelow(BreakExitStatus);
}

} // namespace

void ConsoleStart() {
    Console = {};
    Console.terminal = host::IsTerminal(host::StandardErrorHandle);
    Console.columns = host::TerminalColumns(host::StandardErrorHandle);
    if (Console.columns <= 0)
        Console.columns = FallbackColumns;
    host::InstallBreakHandler(&Console.break_pending);
}

void SetTextAttribute(std::uint8_t attribute) {
    Console.attribute = attribute;
    Console.attribute_set = true;
    Console.attribute_pending = true;
}

void ClearScreen() {
    PaintHeld(); // it belongs on the screen that is cleared
    if (!Console.terminal)
        return;
    // The blanked cells take the colours in force, so the attribute goes first.
    Console.attribute_pending = Console.attribute_set;
    char out[SequenceRoom + 8];
    std::size_t length = AppendPendingAttribute(out);
    static constexpr char ClearAndHome[] = "\x1b[2J\x1b[H";
    for (char byte : std::string_view(ClearAndHome))
        out[length++] = byte;
    Send(out, length);
    Console.cursor_column = 0;
}

void PaintConsole(const unsigned char* bytes, std::size_t count) {
    PaintChunk(bytes, count);
    ActOnBreak();
}

void ConsoleClosed() {
    PaintHeld();
    if (RowFull()) {
        // The last character filled its row: the cursor belongs on the next one.
        static constexpr unsigned char Wrap[] = {0x0D, 0x0A};
        Send(Wrap, sizeof Wrap);
        Console.cursor_column = 0;
    }
    ActOnBreak();
}

void ConsoleFinish() {
    if (!Console.colours_sent)
        return;
    Console.colours_sent = false;
    static constexpr char Reset[] = "\x1b[0m";
    Send(Reset, sizeof Reset - 1);
}

namespace {

// The SGR sequence for a colour attribute; returns its length.
std::size_t FormatAttribute(std::uint8_t attribute, char (&sequence)[SequenceRoom]) {
    int foreground = host::ColourOrder[attribute & 0x07];
    bool bright = (attribute & 0x08) != 0;
    int background = host::ColourOrder[(attribute >> 4) & 0x07];
    bool blink = (attribute & 0x80) != 0;
    std::size_t length = 0;
    auto put = [&](const char* text) {
        while (*text)
            sequence[length++] = *text++;
    };
    auto put_number = [&](int number) {
        if (number >= 10)
            sequence[length++] = static_cast<char>('0' + number / 10);
        sequence[length++] = static_cast<char>('0' + number % 10);
    };
    put("\x1b[0;");
    put_number((bright ? 90 : 30) + foreground);
    put(";");
    put_number(40 + background);
    if (blink)
        put(";5");
    put("m");
    return length;
}

} // namespace

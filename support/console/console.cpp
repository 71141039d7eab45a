// SPDX-License-Identifier: BSD-2-Clause
#include "console.h"

#include "host.h"
#include "run_control.h"

#include <csignal>
#include <cstring>
#include <string_view>

namespace {

constexpr int BreakExitStatus = 255;
constexpr int FallbackColumns = 80;

struct ConsoleState {
    bool terminal;
    int columns;
    int cursor_column;
    std::uint8_t attribute;
    bool attribute_set;     // SetTextAttribute was called
    bool attribute_pending; // the attribute still has to be sent before the next painted byte
    bool colours_sent;
    volatile std::sig_atomic_t break_pending;
};

ConsoleState Console;

// Bytes are painted in chunks of at most this many, each expanded in a buffer on the stack.
constexpr std::size_t PaintChunkSize = 128;
// Largest expansion of one chunk: every byte a wrap, plus one colour sequence.
constexpr std::size_t ChunkExpansion = 3;
constexpr std::size_t SequenceRoom = 32;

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

bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

bool RowFull() {
    return Console.terminal && Console.cursor_column >= Console.columns;
}

void PaintChunk(const unsigned char* bytes, std::size_t count) {
    if (count == 0)
        return; // nothing painted: no colours either
    for (; count > PaintChunkSize; bytes += PaintChunkSize, count -= PaintChunkSize)
        PaintChunk(bytes, PaintChunkSize); // keeps each piece within the expansion room
    unsigned char out[PaintChunkSize * ChunkExpansion + SequenceRoom];
    std::size_t length = AppendPendingAttribute(reinterpret_cast<char*>(out));
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char byte = bytes[i];
        // A UTF-8 continuation byte shares the cell of the byte before it.
        bool continuation = byte >= 0x80 && byte < 0xC0;
        // A full row breaks before the next character, never inside one.
        if (RowFull() && !continuation) {
            out[length++] = 0x0D;
            out[length++] = 0x0A;
            Console.cursor_column = 0;
        }
        if (byte == 0x0D) {
            Console.cursor_column = 0;
        } else if (byte != 0x0A) {
            if (IsControl(byte))
                byte = '?';
            if (!continuation)
                ++Console.cursor_column;
        }
        out[length++] = byte;
    }
    Send(out, length);
}

void ActOnBreak() {
    if (!Console.break_pending)
        return;
    Console.break_pending = 0;
    if (Console.terminal)
        host::DiscardTerminalInput(host::StandardInputHandle);
    static constexpr unsigned char BreakLine[] = {'^', 'C', 0x0D, 0x0A};
    PaintChunk(BreakLine, sizeof BreakLine);
    EndRun(BreakExitStatus);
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
    // The attribute's colour numbers run blue-green-red; the terminal's run red-green-blue.
    static constexpr int TerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int foreground = TerminalColour[attribute & 0x07];
    bool bright = (attribute & 0x08) != 0;
    int background = TerminalColour[(attribute >> 4) & 0x07];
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

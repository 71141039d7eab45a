// SPDX-License-Identifier: BSD-2-Clause
#include "console_screen.h"

#include "colour_order.h"

#include <cstdint>

namespace host::screen {
namespace {

constexpr unsigned char Escape = 0x1B;

// The attribute the console had when the run first painted, which "ESC [ 0 m" puts back.
bool Started;
WORD StartAttribute;
WORD Attribute;
// The last character painted filled the row's last column, and the console has already moved
// the cursor to the next row.
bool RowJustWrapped;

// A sequence's parameters, as far as the console layer sends them.
struct Sequence {
    int values[8];
    int count;
    unsigned char final_byte;
};

// Reads "ESC [ params final" at bytes[0..count); answers its length, or 0 when it is incomplete.
std::size_t ReadSequence(const unsigned char* bytes, std::size_t count, Sequence* sequence) {
    if (count < 3 || bytes[1] != '[')
        return 0;
    *sequence = {};
    int value = 0;
    bool digits = false;
    for (std::size_t i = 2; i < count; ++i) {
        unsigned char byte = bytes[i];
        if (byte >= '0' && byte <= '9') {
            value = value * 10 + (byte - '0');
            digits = true;
            continue;
        }
        if (digits || byte == ';') {
            if (sequence->count < 8)
                sequence->values[sequence->count++] = value;
            value = 0;
            digits = false;
        }
        if (byte == ';')
            continue;
        sequence->final_byte = byte;
        return i + 1;
    }
    return 0;
}

void SetColours(HANDLE console, const Sequence& sequence) {
    if (sequence.count == 0)
        Attribute = StartAttribute;
    for (int i = 0; i < sequence.count; ++i) {
        int value = sequence.values[i];
        if (value == 0)
            Attribute = StartAttribute;
        else if (value >= 30 && value <= 37)
            Attribute = static_cast<WORD>((Attribute & ~0x0F) | ColourOrder[value - 30]);
        else if (value >= 90 && value <= 97)
            Attribute = static_cast<WORD>((Attribute & ~0x0F) | ColourOrder[value - 90] | 0x08);
        else if (value >= 40 && value <= 47)
            Attribute = static_cast<WORD>((Attribute & ~0xF0) | ColourOrder[value - 40] << 4);
        else if (value == 5)
            Attribute = static_cast<WORD>(Attribute | 0x80); // the console's bright background
    }
    ::SetConsoleTextAttribute(console, Attribute);
}

// Every cell of the window becomes a blank in the current attribute.
void ClearWindow(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console, &info))
        return;
    SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(rows);
    COORD top{0, info.srWindow.Top};
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(console, ' ', cells, top, &done);
    ::FillConsoleOutputAttribute(console, Attribute, cells, top, &done);
}

void Home(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(console, &info))
        ::SetConsoleCursorPosition(console, COORD{info.srWindow.Left, info.srWindow.Top});
}

void PerformSequence(HANDLE console, const Sequence& sequence) {
    switch (sequence.final_byte) {
    case 'm':
        SetColours(console, sequence);
        break;
    case 'J':
        if (sequence.count == 1 && sequence.values[0] == 2)
            ClearWindow(console);
        break;
    case 'H':
        Home(console);
        RowJustWrapped = false;
        break;
    default:
        break; // nothing else is sent
    }
}

// Paints a run of bytes without sequences. A CR LF right after a character that filled the last
// column is the console layer's row break: the console already moved the cursor there.
void PaintText(HANDLE console, const unsigned char* bytes, std::size_t count) {
    if (RowJustWrapped && count >= 2 && bytes[0] == 0x0D && bytes[1] == 0x0A) {
        bytes += 2;
        count -= 2;
    }
    if (count == 0)
        return;
    unsigned char last = bytes[count - 1];
    DWORD written = 0;
    while (count > 0 &&
           ::WriteConsoleA(console, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written > 0) {
        bytes += written;
        count -= written;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    RowJustWrapped = last != 0x0D && last != 0x0A && ::GetConsoleScreenBufferInfo(console, &info) &&
                     info.dwCursorPosition.X == 0;
}

} // namespace

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

void Paint(HANDLE console, const unsigned char* bytes, std::size_t count) {
    if (!Started) {
        Started = true;
        CONSOLE_SCREEN_BUFFER_INFO info;
        StartAttribute = ::GetConsoleScreenBufferInfo(console, &info) ? info.wAttributes : 0x07;
        Attribute = StartAttribute;
    }
    std::size_t text_start = 0;
    for (std::size_t i = 0; i < count;) {
        if (bytes[i] != Escape) {
            ++i;
            continue;
        }
        PaintText(console, bytes + text_start, i - text_start);
        Sequence sequence;
        std::size_t length = ReadSequence(bytes + i, count - i, &sequence);
        if (length == 0) {
            text_start = i = count; // a broken sequence: the rest is dropped, never painted raw
            break;
        }
        PerformSequence(console, sequence);
        i += length;
        text_start = i;
    }
    PaintText(console, bytes + text_start, count - text_start);
}

} // namespace host::screen

// SPDX-License-Identifier: BSD-2-Clause
// The screen roles on a terminal: control sequences and CR LF on standard error.
//
// A terminal neither reports its cursor nor the attribute under it, and it places its cursor
// only relative to where it is. To the console it is the one row its cursor is on: every line
// feed there moves the contents up, which the terminal does itself at its bottom and which fills
// the new row in the colours in force. A placement at the row's start is a carriage return, and
// the console places the cursor nowhere else that it is not already. The colours are an SGR
// sequence, sent in front of what is painted next and only when they changed; a clear is
// "ESC [ 2 J ESC [ H", and the end of the run puts the terminal's own colours back with
// "ESC [ 0 m". What one paint produces goes out in a single write when it is shown.
#include "colour_order.h"
#include "handle_value.h"
#include "host.h"
#include "transfer_sizes.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace host::screen {
namespace {

constexpr std::size_t SequenceRoom = 32;
// One paint of the console, sent in one write: its bytes (transfer_sizes.h), each at most a
// carriage return and a line feed in front of itself, and one colour sequence.
constexpr std::size_t PaintRoom = MostPaintedBytes * 3 + SequenceRoom;

// Every member has its value from the start, so that the record is laid into the program as it
// is: a run that paints nothing on a terminal never touches it.
struct TerminalState {
    unsigned char out[PaintRoom] = {};
    std::size_t length = 0;
    // Carriage returns placed and not yet sent: they go after the colours that the next thing
    // painted brings, so that the colours lead the paint as a whole.
    int returns_due = 0;
    int colours = OwnColours; // the attribute the terminal was last sent
    bool colours_sent = false;
};

constinit TerminalState Terminal;

void Send(const unsigned char* bytes, std::size_t count) {
    WriteAllBytes(StandardErrorHandle, bytes, count);
}

void SendPainted() {
    Send(Terminal.out, Terminal.length);
    Terminal.length = 0;
}

void Put(unsigned char byte) {
    if (Terminal.length == PaintRoom)
        SendPainted();
    Terminal.out[Terminal.length++] = byte;
}

void Put(const char* text) {
    while (*text)
        Put(static_cast<unsigned char>(*text++));
}

void PutNumber(int number) {
    if (number >= 10)
        Put(static_cast<unsigned char>('0' + number / 10));
    Put(static_cast<unsigned char>('0' + number % 10));
}

// The SGR sequence for a colour attribute.
void PutColours(std::uint8_t attribute) {
    int foreground = ColourOrder[attribute & 0x07];
    bool bright = (attribute & 0x08) != 0;
    int background = ColourOrder[(attribute >> 4) & 0x07];
    bool blink = (attribute & 0x80) != 0;
    Put("\x1b[0;");
    PutNumber((bright ? 90 : 30) + foreground);
    Put(";");
    PutNumber(40 + background);
    if (blink)
        Put(";5");
    Put("m");
}

void PutReturnsDue() {
    for (; Terminal.returns_due > 0; --Terminal.returns_due)
        Put(0x0D);
}

// What is painted next is painted in the attribute: its colours first, where they changed, then
// the carriage returns that were due.
void Start(int attribute) {
    if (attribute != OwnColours && attribute != Terminal.colours) {
        Terminal.colours = attribute;
        Terminal.colours_sent = true;
        PutColours(static_cast<std::uint8_t>(attribute));
    }
    PutReturnsDue();
}

} // namespace

bool IsScreen() {
    return ::isatty(HandleValue(StandardErrorHandle)) == 1;
}

std::uint8_t DisplayMode() {
    return TextMode80;
}

void SetDisplayMode(std::uint8_t) {}

Size ScreenSize() {
    struct winsize size {}; // no columns where the terminal reports none
    (void)::ioctl(HandleValue(StandardErrorHandle), TIOCGWINSZ, &size);
    return {size.ws_col, 1};
}

void PlaceCursor(int column, int) {
    if (column == 0)
        ++Terminal.returns_due;
}

bool ReadCursor(int*, int*) {
    return false;
}

bool AttributeAtCursor(std::uint8_t*) {
    return false;
}

void WriteCell(const unsigned char* bytes, std::size_t count, int attribute) {
    Start(attribute);
    for (std::size_t i = 0; i < count; ++i)
        Put(bytes[i]);
}

void ScrollUp(int rows, int attribute) {
    Start(attribute);
    for (int i = 0; i < rows; ++i)
        Put(0x0A);
}

void Clear(int attribute) {
    Start(attribute);
    Put("\x1b[2J\x1b[H");
}

void Show() {
    PutReturnsDue();
    if (Terminal.length > 0)
        SendPainted();
}

void FinishScreen() {
    Show();
    if (!Terminal.colours_sent)
        return;
    Terminal.colours_sent = false;
    static constexpr unsigned char Reset[] = {0x1B, '[', '0', 'm'};
    Send(Reset, sizeof Reset);
}

} // namespace host::screen

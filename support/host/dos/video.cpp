// SPDX-License-Identifier: BSD-2-Clause
#include "video.h"

#include "dos_calls.h"

namespace host::video {
namespace {

using dos::CallVideo;
using dos::Registers;

std::uint16_t Word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint8_t High(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}

std::uint8_t Low(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}

} // namespace

Mode GetMode() {
    Registers r{};
    r.ax = 0x0F00;
    CallVideo(r);
    return {Low(r.ax), High(r.ax), High(r.bx)};
}

void SetMode(std::uint8_t m) {
    Registers r{};
    r.ax = m;
    CallVideo(r);
}

// The font information service answers the rows less one in DL; an adapter without it leaves DL
// as it was, 0 here.
std::uint8_t Rows() {
    Registers r{};
    r.ax = 0x1130;
    CallVideo(r);
    return Low(r.dx) == 0 ? 0 : static_cast<std::uint8_t>(Low(r.dx) + 1);
}

void GetCursor(std::uint8_t page, std::uint8_t* column, std::uint8_t* row) {
    Registers r{};
    r.ax = 0x0300;
    r.bx = Word(page, 0);
    CallVideo(r);
    *column = Low(r.dx);
    *row = High(r.dx);
}

void SetCursor(std::uint8_t page, std::uint8_t column, std::uint8_t row) {
    Registers r{};
    r.ax = 0x0200;
    r.bx = Word(page, 0);
    r.dx = Word(row, column);
    CallVideo(r);
}

std::uint8_t AttributeAtCursor(std::uint8_t page) {
    Registers r{};
    r.ax = 0x0800;
    r.bx = Word(page, 0);
    CallVideo(r);
    return High(r.ax);
}

void WriteCell(std::uint8_t page, unsigned char character, std::uint8_t attribute) {
    Registers r{};
    r.ax = Word(0x09, character);
    r.bx = Word(page, attribute);
    r.cx = 1;
    CallVideo(r);
}

void ScrollUp(std::uint8_t rows, std::uint8_t attribute, std::uint8_t left, std::uint8_t top,
              std::uint8_t right, std::uint8_t bottom) {
    Registers r{};
    r.ax = Word(0x06, rows);
    r.bx = Word(attribute, 0);
    r.cx = Word(top, left);
    r.dx = Word(bottom, right);
    CallVideo(r);
}

} // namespace host::video

// SPDX-License-Identifier: BSD-2-Clause
#include "screen_record.h"

#include <cstdio>

// Turns the bytes written by DOSRUN into a ScreenRecord, models the screen a test expects, and
// compares the two. A test builds a PredictedScreen with the harness's fill, attribute and cursor
// row, paints the expected bytes on it and passes both to ScreenDifferences. Cells on both sides
// hold the character in the low byte and the attribute in the high byte, row after row. Bytes that
// are too short or lack the "DR" mark give a record whose present flag is not set.
ScreenRecord DecodeScreenRecord(const std::string& bytes) {
    ScreenRecord record;
    if (bytes.size() < 9 || bytes[0] != 'D' || bytes[1] != 'R')
        return record;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    record.exit_code = byte(2);
    record.termination = byte(3);
    record.mode = byte(4);
    record.columns = byte(5);
    record.rows = byte(6);
    record.cursor_column = byte(7);
    record.cursor_row = byte(8);
    std::size_t cells = static_cast<std::size_t>(record.columns) * record.rows;
    // Nine header bytes, two per cell and two for the ticks: 80 x 25 needs 4011. A shorter record
    // keeps its header fields but is not marked present.
    if (bytes.size() < 9 + 2 * cells + 2)
        return record;
    for (std::size_t i = 0; i < cells; ++i)
        record.cells.push_back(static_cast<std::uint16_t>(byte(9 + 2 * i) | byte(10 + 2 * i) << 8));
    record.ticks = byte(9 + 2 * cells) | byte(10 + 2 * cells) << 8;
    record.present = true;
    return record;
}

PredictedScreen::PredictedScreen(unsigned char fill, std::uint8_t attribute, int row)
    : cursor_row(row), cells(80 * 25, static_cast<std::uint16_t>(fill | attribute << 8)) {}

// Moves down without touching the column. On the bottom row the top row is dropped and a blank one
// in the given attribute appended, so the number of cells stays the same.
void PredictedScreen::LineFeed(std::uint8_t attribute) {
    if (cursor_row < rows - 1) {
        ++cursor_row;
        return;
    }
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.insert(cells.end(), columns, static_cast<std::uint16_t>(' ' | attribute << 8));
}

void PredictedScreen::Paint(std::string_view bytes, std::uint8_t attribute) {
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0x0D) {
            cursor_column = 0;
        } else if (byte == 0x0A) {
            LineFeed(attribute);
        } else {
            cells[cursor_row * columns + cursor_column] =
                static_cast<std::uint16_t>(byte | attribute << 8);
            // The wrap comes at once after the last column: a text of exactly 80 characters
            // already leaves the cursor on the next row, and a CR LF after it leaves that row
            // empty.
            if (++cursor_column == columns) {
                cursor_column = 0;
                LineFeed(attribute);
            }
        }
    }
}

void PredictedScreen::Clear(std::uint8_t attribute) {
    cells.assign(cells.size(), static_cast<std::uint16_t>(' ' | attribute << 8));
    cursor_column = cursor_row = 0;
}

namespace {

// A row as text, '~' standing for every byte outside 20h-7Eh, and its attributes in hex.
std::string Describe(const std::vector<std::uint16_t>& cells, int row, int columns) {
    std::string text, attributes;
    for (int column = 0; column < columns; ++column) {
        std::uint16_t cell = cells[static_cast<std::size_t>(row * columns + column)];
        unsigned char c = static_cast<unsigned char>(cell & 0xFF);
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '~';
        // The cell 1E2Eh shows as '.' in the text and "1E" among the attributes.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", cell >> 8);
        attributes += hex;
    }
    return "|" + text + "| " + attributes;
}

} // namespace

std::string ScreenDifferences(const ScreenRecord& record, const PredictedScreen& predicted) {
    if (!record.present)
        return "the harness left no record";
    std::string out;
    // This has to come before the rows are compared, because Describe finds cells by row and
    // column without checking bounds.
    if (record.columns != predicted.columns || record.rows != predicted.rows)
        return "screen of " + std::to_string(record.columns) + " x " + std::to_string(record.rows);
    for (int row = 0; row < predicted.rows; ++row) {
        std::string got = Describe(record.cells, row, record.columns);
        std::string want = Describe(predicted.cells, row, predicted.columns);
        if (got != want)
            out += "row " + std::to_string(row) + "\n  got  " + got + "\n  want " + want + "\n";
    }
    if (record.cursor_column != predicted.cursor_column ||
        record.cursor_row != predicted.cursor_row)
        out += "cursor at " + std::to_string(record.cursor_column) + "," +
               std::to_string(record.cursor_row) + ", predicted " +
               std::to_string(predicted.cursor_column) + "," +
               std::to_string(predicted.cursor_row) + "\n";
    // Empty when screen and cursor both match, which is what the tests compare with.
    return out;
}

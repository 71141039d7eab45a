// SPDX-License-Identifier: BSD-2-Clause
#include "screen_record.h"

#include <cstdio>

// Reads the record front to back and returns early where the bytes run out. The fields read up to
// then stay filled, but present is set only at the very end, so callers must test it before they
// rely on the rest.
ScreenRecord DecodeScreenRecord(const std::string& bytes) {
    ScreenRecord record;
    if (bytes.size() < 9 || bytes[0] != 'D' || bytes[1] != 'R')
        return record;
    // The cast keeps bytes above 7Fh from turning negative, which would spoil the words put
    // together with | and <<.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    record.exit_code = byte(2);
    record.termination = byte(3);
    record.mode = byte(4);
    record.columns = byte(5);
    record.rows = byte(6);
    record.cursor_column = byte(7);
    record.cursor_row = byte(8);
    std::size_t cells = static_cast<std::size_t>(record.columns) * record.rows;
    // The record's size depends on the screen's. For 80 x 25 there are 2000 cells: they take bytes
    // 9 to 4008, the ticks 4009 and 4010, and the memory part begins at 4011.
    if (bytes.size() < 9 + 2 * cells + 2)
        return record;
    // The character is the low byte and the attribute the high one, as in PredictedScreen: '.' in
    // 1Eh is 1E2Eh.
    for (std::size_t i = 0; i < cells; ++i)
        record.cells.push_back(static_cast<std::uint16_t>(byte(9 + 2 * i) | byte(10 + 2 * i) << 8));
    record.ticks = byte(9 + 2 * cells) | byte(10 + 2 * cells) << 8;
    // The harness's memory part (tests/dos/harness/dosrun.cpp).
    constexpr std::size_t MostBlocks = 24, ChainBytes = 1 + 5 * MostBlocks;
    std::size_t at = 11 + 2 * cells;
    // Four words and two chains of 121 bytes each, so a whole 80 x 25 record has 4011 + 8 + 242 =
    // 4261 bytes.
    if (bytes.size() < at + 8 + 2 * ChainBytes)
        return record;
    auto word = [&](std::size_t i) { return byte(at + i) | byte(at + i + 1) << 8; };
    record.memory.free_paragraphs = word(0);
    record.memory.resizes = word(2);
    record.memory.resized_to = word(4);
    record.memory.stack_bytes = word(6);
    // Each chain takes its full 121 bytes in the record however few blocks it holds, so the second
    // begins at a fixed distance from the first.
    for (auto [chain, offset] : {std::pair{&record.memory.chain_before, at + 8},
                                 std::pair{&record.memory.chain_after, at + 8 + ChainBytes}}) {
        std::size_t count = byte(offset);
        // The second limit keeps a count byte above 24 from reading beyond the chain's own space.
        for (std::size_t i = 0; i < count && i < MostBlocks; ++i) {
            std::size_t entry = offset + 1 + 5 * i;
            // Type, owner and size, words low byte first: 4D 08 00 10 00 is an 'M' block with
            // owner 8 and 16 paragraphs.
            chain->push_back({static_cast<char>(byte(entry)),
                              byte(entry + 1) | byte(entry + 2) << 8,
                              byte(entry + 3) | byte(entry + 4) << 8});
        }
    }
    record.present = true;
    return record;
}

// Joins neighbouring free blocks (owner 0), so that two chains which differ only in how free
// memory is cut up come out the same. A free 'M' block of 10h paragraphs before a free 'Z' block
// of 20h becomes one 'Z' block of 31h.
std::vector<MemoryBlock> MergedChain(const std::vector<MemoryBlock>& chain) {
    std::vector<MemoryBlock> merged;
    for (const MemoryBlock& block : chain) {
        if (!merged.empty() && merged.back().owner == 0 && block.owner == 0 &&
            merged.back().type == 'M' && (block.type == 'M' || block.type == 'Z')) {
            // The control block between them becomes part of the free space.
            merged.back().paragraphs += block.paragraphs + 1;
            // The joined block takes the later type: after 'M' it can go on absorbing free blocks,
            // while 'Z' ends the chain.
            merged.back().type = block.type;
        } else {
            merged.push_back(block);
        }
    }
    return merged;
}

// Each block gives type, owner and size in hexadecimal, as in "M 0008 0010; ". An empty chain
// gives an empty string.
std::string DescribeChain(const std::vector<MemoryBlock>& chain) {
    std::string out;
    for (const MemoryBlock& block : chain) {
        char text[40];
        std::snprintf(text, sizeof text, "%c %04X %04X; ", block.type, block.owner,
                      block.paragraphs);
        out += text;
    }
    return out;
}

PredictedScreen::PredictedScreen(unsigned char fill, std::uint8_t attribute, int row)
    : cursor_row(row), cells(80 * 25, static_cast<std::uint16_t>(fill | attribute << 8)) {}

// Moves down without touching the column. On the last row the cursor stays and the screen scrolls
// instead: the top row goes and a blank one in this attribute comes in below, so the number of
// cells does not change.
void PredictedScreen::LineFeed(std::uint8_t attribute) {
    if (cursor_row < rows - 1) {
        ++cursor_row;
        return;
    }
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.insert(cells.end(), columns, static_cast<std::uint16_t>(' ' | attribute << 8));
}

// Only CR and LF move the cursor without drawing; every other byte, a tab or a bell too, is put
// into a cell as a character.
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
            // The wrap comes as soon as the last column is filled, not with the next character. A
            // line of exactly 80 characters followed by CR LF therefore ends two rows further
            // down, and a character in the bottom right cell scrolls the screen.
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
    // The attributes get two digits per column, so column n is found at digits 2n and 2n + 1 of
    // the second part.
    std::string text, attributes;
    for (int column = 0; column < columns; ++column) {
        std::uint16_t cell = cells[static_cast<std::size_t>(row * columns + column)];
        unsigned char c = static_cast<unsigned char>(cell & 0xFF);
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '~';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", cell >> 8);
        attributes += hex;
    }
    return "|" + text + "| " + attributes;
}

} // namespace

// An empty result means that no difference was found. A missing record and a different screen size
// return at once, since the rows can be indexed and compared only when the record is complete and
// both sizes agree.
std::string ScreenDifferences(const ScreenRecord& record, const PredictedScreen& predicted) {
    if (!record.present)
        return "the harness left no record";
    std::string out;
    if (record.columns != predicted.columns || record.rows != predicted.rows)
        return "screen of " + std::to_string(record.columns) + " x " + std::to_string(record.rows);
    for (int row = 0; row < predicted.rows; ++row) {
        std::string got = Describe(record.cells, row, record.columns);
        std::string want = Describe(predicted.cells, row, predicted.columns);
        if (got != want)
            out += "row " + std::to_string(row) + "\n  got  " + got + "\n  want " + want + "\n";
    }
    // Checked apart from the rows, so a cursor in the wrong place is reported even when the text
    // agrees. Positions are given column first.
    if (record.cursor_column != predicted.cursor_column ||
        record.cursor_row != predicted.cursor_row)
        out += "cursor at " + std::to_string(record.cursor_column) + "," +
               std::to_string(record.cursor_row) + ", predicted " +
               std::to_string(predicted.cursor_column) + "," +
               std::to_string(predicted.cursor_row) + "\n";
    return out;
}

// SPDX-License-Identifier: BSD-2-Clause
// What the DOSRUN harness recorded of a run, and the screen that the console rules predict.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// One memory control block as the harness found it.
struct MemoryBlock {
    char type = 0;      // 'M', or 'Z' for the last; anything else is a broken chain
    int owner = 0;      // the PSP segment that owns it; 0 for a free block
    int paragraphs = 0; // its size behind the control block
    bool operator==(const MemoryBlock&) const = default;
};

// What the harness saw of memory around the run.
struct MemoryRecord {
    int free_paragraphs = 0; // the largest free block as the harness started
    int resizes = 0;         // the program's calls of int 21h AH=4Ah
    int resized_to = 0;      // the paragraphs asked for by the last of them
    int stack_bytes = 0;     // how much of its stack reserve the program used
    std::vector<MemoryBlock> chain_before, chain_after; // right before its start, after its end
};

// The chain with each run of free blocks side by side taken as one, as DOS takes them when it
// next allocates: equal for two chains when the same blocks are in use.
std::vector<MemoryBlock> MergedChain(const std::vector<MemoryBlock>& chain);
std::string DescribeChain(const std::vector<MemoryBlock>& chain);

struct ScreenRecord {
    bool present = false;
    int exit_code = 0;
    int termination = 0; // 0 normal, 1 Ctrl-C, 2 critical error, FFh EXEC failed
    int mode = 0, columns = 0, rows = 0;
    int cursor_column = 0, cursor_row = 0;
    std::vector<std::uint16_t> cells; // character in the low byte, attribute in the high
    int ticks = 0;                    // timer ticks from the start to the end of the run
    MemoryRecord memory;
};

// Decodes the harness's result file; present is false when the bytes are no record.
ScreenRecord DecodeScreenRecord(const std::string& bytes);

// The text screen as the console rules paint it: an 80 x 25 screen filled with one cell, and
// bytes painted at the cursor (CR, LF, wrapping and moving the contents up at the edges).
struct PredictedScreen {
    PredictedScreen(unsigned char fill, std::uint8_t attribute, int cursor_row);
    void Paint(std::string_view bytes, std::uint8_t attribute);
    void Clear(std::uint8_t attribute);

    int columns = 80, rows = 25;
    int cursor_column = 0, cursor_row = 0;
    std::vector<std::uint16_t> cells;

  private:
    void LineFeed(std::uint8_t attribute);
};

// Empty when the record shows the predicted screen and cursor; else what differs, row by row.
std::string ScreenDifferences(const ScreenRecord& record, const PredictedScreen& predicted);

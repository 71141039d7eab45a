// SPDX-License-Identifier: BSD-2-Clause
#include "stream_blocks.h"

#include "stream_spans.h"
#include "transfer_sizes.h"

#include <cstring>

#if defined(TOOLS_BLOCK_PATH)

namespace {

// The reads are as large as the host's read-ahead, which then passes them straight to the file;
// the writes as large as its write block, so that the file is written at the points where the
// host would write out the byte loop's gathered transfers, and a full disk is met at the same
// check. Both sizes are the host's (transfer_sizes.h).
constexpr auto InputBlockSize = static_cast<std::uint16_t>(ReadBlockSize);
constexpr std::size_t OutputBlockSize = WriteBlockSize;
// The output block fills in passes over parts of the input: behind a nearly full block a pass
// takes no more input than the room left can hold doubled, and at least this much.
constexpr std::size_t LeastPass = 512;
constexpr std::size_t OutputAreaSize = OutputBlockSize + 2 * LeastPass + NormalizedRunSlack;

unsigned char InputBlock[InputBlockSize];
unsigned char OutputArea[OutputAreaSize];

// The buffer of the reader that holds the input block.
struct OwnBuffer {
    unsigned char* buffer;
    std::uint16_t size;
};
OwnBuffer Lent;

// Where the path's output stands: `held` bytes at the front of the area, which the writer's
// transfers have not handed on yet.
struct Output {
    TextWriter& to;
    std::size_t held;
    std::source_location write_check;
};

// Hands on `count` bytes from the front of the area; a failure ends the run at the write check,
// with the writer's buffer empty, as after a failed transfer.
void HandOverFront(Output& output, std::size_t count) {
    if (count == 0)
        return;
    HandOver(output.to, OutputArea, count);
    if (PendingError != 0) {
        output.to.position = 0;
        CheckPendingError(output.write_check);
    }
    output.held -= count;
    std::memmove(OutputArea, OutputArea + count, output.held);
}

// Leaves the path: what the writer's transfers would have handed on by now goes on, the rest
// back into its buffer.
void Settle(Output& output) {
    const std::size_t size = output.to.buffer_size;
    HandOverFront(output, output.held - output.held % size);
    std::memcpy(output.to.buffer, OutputArea, output.held);
    output.to.position = static_cast<std::uint16_t>(output.held);
}

} // namespace

void LendBlock(TextReader& from) {
    if (from.state != StreamState::Reading || from.driver != StreamDriver::File ||
        from.buffer == InputBlock || from.fill != 0)
        return;
    Lent = {from.buffer, from.buffer_size};
    from.buffer = InputBlock;
    from.buffer_size = InputBlockSize;
    from.position = 0;
}

void ReturnBlock(TextReader& from) {
    if (from.buffer != InputBlock)
        return;
    std::size_t ahead = static_cast<std::size_t>(from.fill - from.position);
    if (ahead > Lent.size)
        ahead = Lent.size;
    std::memcpy(Lent.buffer, InputBlock + from.position, ahead);
    from.buffer = Lent.buffer;
    from.buffer_size = Lent.size;
    from.position = 0;
    from.fill = static_cast<std::uint16_t>(ahead);
}

BlockEnd PutNormalizedBlocks(TextReader& from, TextWriter& to, std::source_location write_check) {
    if (PendingError != 0 || from.buffer != InputBlock || !to.fast_writing ||
        to.buffer_size > OutputBlockSize) {
        PutNormalizedSpan(from, to);
        CheckPendingError(write_check);
        return BlockEnd::Ahead;
    }
    // Whole buffers of the writer: a transfer's point always ends one.
    const std::size_t block = OutputBlockSize / to.buffer_size * to.buffer_size;
    Output output{to, to.position, write_check};
    std::memcpy(OutputArea, to.buffer, to.position);
    for (;;) {
        while (from.position < from.fill) {
            std::size_t ahead = static_cast<std::size_t>(from.fill - from.position);
            const std::size_t room = (OutputAreaSize - NormalizedRunSlack - output.held) / 2;
            const NormalizedRun run =
                NormalizeRun(from, ahead < room ? ahead : room, OutputArea + output.held);
            from.position = static_cast<std::uint16_t>(from.position + run.taken);
            output.held += run.made;
            if (output.held >= block)
                HandOverFront(output, block);
            if (run.at_end) {
                Settle(output);
                return BlockEnd::Ahead; // in front of the 0x1A
            }
        }
        // The refill; a failed one is met after the transfers that the bytes before it made.
        if (AtPhysicalEnd(from)) {
            const ErrorNumber read_failure = PendingError;
            PendingError = 0;
            Settle(output);
            PendingError = read_failure;
            return read_failure != 0 ? BlockEnd::Ahead : BlockEnd::Physical;
        }
    }
}

#else // the host has no block path

void LendBlock(TextReader&) {}

void ReturnBlock(TextReader&) {}

BlockEnd PutNormalizedBlocks(TextReader& from, TextWriter& to, std::source_location write_check) {
    PutNormalizedSpan(from, to);
    CheckPendingError(write_check);
    return BlockEnd::Ahead;
}

#endif

// SPDX-License-Identifier: BSD-2-Clause
// The block path of the normalizing conversion, beside the streams.
//
// While a reader and a disk writer are both plain (nothing pending, no end of text met), whole
// blocks of the input go through one normalizing pass straight into a block of output, which
// reaches the file in block-sized writes. Everything a run shows stays as the byte loop of
// ReadChar and PutNormalized makes it: the bytes, the failures and the checks that report them,
// and what the file holds after a failure. When the path leaves, the writer's buffer holds what
// the byte loop would have left waiting in it, and every byte before those has been handed on:
// a whole number of the writer's buffers, as its transfers would have handed them.
//
// Hosts without the path (DOS, where each transfer is one call of the system) run the spans of
// stream_spans.h instead; the calls below are the same there.
#pragma once

#include "text_stream.h"

#include <source_location>

// Gives a reader that is open on a file and has read nothing yet the path's input block for its
// buffer, so that its refills are block-sized reads. The path runs only on a reader with the
// block; ReturnBlock gives it its own buffer back.
void LendBlock(TextReader& from);

// The reader's own buffer again, holding what was ahead in the block as far as it has room: at
// the end of the conversion only the end of text is ahead, and what stands behind it is never
// read. Does nothing to a reader without the block.
void ReturnBlock(TextReader& from);

enum class BlockEnd : std::uint8_t {
    Ahead,    // a byte is ahead, or a 0x1A, or a read's failure is pending: the loop goes on
    Physical, // the input's physical end, met by a refill that found nothing more
};

// Moves the text from the reader into the writer as PutNormalized does for each byte, refilling
// the reader until a 0x1A, the physical end or a failed read. A write's failure ends the run at
// the check site `write_check`; a read's stays pending for the caller's next check, as a
// refill's would. Without the plain state it moves what the reader's buffer holds through the
// spans of stream_spans.h.
BlockEnd PutNormalizedBlocks(TextReader& from, TextWriter& to, std::source_location write_check);

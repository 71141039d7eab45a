// SPDX-License-Identifier: BSD-2-Clause
// The sizes in which the layers hand bytes to one another, kept in one place because each is
// counted on by more than one layer: the streams' transfers, which the block cache copies inline
// and gathers into its blocks; the blocks themselves, which the block path of the streams reads
// and writes whole; and the console's paints, which a terminal host turns into one write.
#pragma once

#include <cstddef>
#include <cstdint>

// A stream's own buffer, and so the size of its transfers unless a program gives the stream an
// area of its own.
inline constexpr std::size_t StreamBufferSize = 128;

// The block cache's blocks (block_cache.h), and the block path's reads and writes
// (stream_blocks.h): a read of a whole block passes the cache straight to the file, and a block
// path that writes whole blocks writes the file where the cache would write out the gathered
// transfers of the byte loop.
inline constexpr std::size_t ReadBlockSize = 16 * 1024;
inline constexpr std::size_t WriteBlockSize = 32 * 1024;
// The block path lends its read block to a reader as the reader's buffer, whose size has 16 bits.
static_assert(ReadBlockSize <= UINT16_MAX);
// Transfers of the streams' size fill a block exactly: the cache writes out at the block's end.
static_assert(ReadBlockSize % StreamBufferSize == 0 && WriteBlockSize % StreamBufferSize == 0);

// The console paints at most this many bytes at a time, so that a transfer of the console's
// stream is one paint; a paint may first finish the UTF-8 sequence that the paint before it ended
// inside, whose bytes the console held back: at most a sequence less one.
inline constexpr std::size_t PaintChunkSize = StreamBufferSize;
inline constexpr std::size_t MostHeldBytes = 3;
inline constexpr std::size_t MostPaintedBytes = PaintChunkSize + MostHeldBytes;

// SPDX-License-Identifier: BSD-2-Clause
// Fast paths over spans of bytes that need no per-byte decision, beside the stream operations.
//
// Each takes what is ahead in a reader's buffer, and only that: it never refills. Each does
// exactly what a sequence of single-byte operations would have done with those bytes, with the
// writer's transfers at the same points; it stops in front of the first byte it does not handle,
// or at the end of the buffer, and does nothing while a failure is pending.
#pragma once

#include "text_stream.h"

// Takes bytes ahead in `from` up to, not including, the first 0x1A, and writes each as
// PutNormalized would (without its check) into `to`, a disk writer. For each byte moved, the
// reader stands where a ReadChar of it would have left it. Does nothing unless `to` is writing to
// a disk file. A failure of a transfer stops it at once and stays pending for the caller's check.
void PutNormalizedSpan(TextReader& from, TextWriter& to);

// What a normalizing pass over bytes ahead in a reader's buffer made.
struct NormalizedRun {
    std::size_t taken; // input bytes consumed
    std::size_t made;  // output bytes stored
    bool at_end;       // a 0x1A stands right behind the bytes taken
};

// Vector stores reach this far beyond what a pass makes.
inline constexpr std::size_t NormalizedRunSlack = 64;

// Normalizes up to `count` bytes ahead in the reader's buffer into `out`, each as PutNormalized
// would write it, stopping in front of a 0x1A. `out` has room for 2 * count + NormalizedRunSlack
// bytes. Neither stream is changed: the caller moves the reader on by what was taken.
NormalizedRun NormalizeRun(const TextReader& from, std::size_t count, unsigned char* out);

// Consumes bytes ahead in the reader's buffer that are neither `stop` nor 0x1A.
void SkipToByte(TextReader& stream, unsigned char stop);

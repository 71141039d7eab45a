// SPDX-License-Identifier: BSD-2-Clause
// The instruction-set paths of the run operations of stream_runs.h.
//
// The first run operation picks the widest path the processor offers. Every path moves the same
// bytes with the same transfers; tests choose each in turn to hold them against the byte loop.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) &&                             \
    (defined(__GNUC__) || defined(__clang__))
#define TOOLS_RUN_PATHS_X86 1
#include <immintrin.h>
#endif

enum class RunPath {
    Portable, // SSE2 where the build has it, else a word at a time
    Ssse3,    // LF expanded to CR LF by byte shuffles, 16 bytes at a time
    Avx2,     // the same, with 32 bytes at once where no shuffle is needed
};

// Whether this processor (and build) can take the path.
bool RunPathAvailable(RunPath path);
// Makes the run operations take the path from now on, or the widest available one if this
// processor cannot take it.
void UseRunPath(RunPath path);

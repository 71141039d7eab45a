// SPDX-License-Identifier: BSD-2-Clause
// The converter's own conversion loop (ConvertText of vornak_routines.cpp) from one file to
// another, through streams with buffers of chosen sizes: for the tests and the fuzz target that
// hold the loop with its spans against the loop without them. No test framework.
#pragma once

#include "error_numbers.h"
#include "transfer_sizes.h"
#include "vornak_routines.h"

#include <cstdint>
#include <string>

// Where a copy ended: the failure that stopped the loop (0: none), where the reader stood then,
// and the failure of closing both streams afterwards.
struct NormalizedCopy {
    ErrorNumber loop_error = 0;
    std::uint16_t reader_position = 0;
    ErrorNumber close_error = 0;
};

// The most each buffer may hold: the reader's takes a whole block of the block path.
constexpr auto MostCopyReaderBuffer = static_cast<std::uint16_t>(ReadBlockSize);
constexpr std::uint16_t MostCopyWriterBuffer = 256;

// Copies `input` to `output` with the converter's loop, its bytes moved by `path`. The loop's
// checks would end the run; here the first that fails stops the loop instead, where the run would
// have ended, so that two loops can be compared there. Both streams are closed after: a writer
// closed after a failure still writes out the bytes it holds.
NormalizedCopy CopyNormalized(const std::string& input, const std::string& output,
                              std::uint16_t reader_size, std::uint16_t writer_size,
                              ConversionPath path);

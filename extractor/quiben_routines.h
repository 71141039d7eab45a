// SPDX-License-Identifier: BSD-2-Clause
// quiben: copies the first file description embedded in a text file, between
// "@BEGIN_FILE_ID.DIZ" (any letter case) and "@END", into FILE_ID.DIZ in the current directory.
//
// The program's routines; its main (quiben.cpp) runs RunQuiben. The tests and the fuzz targets
// call the routines below on inputs of their own.
#pragma once

#include "text_stream.h"

#include <cstdint>
#include <string_view>

inline constexpr std::string_view DescriptionFileName = "FILE_ID.DIZ";
// The run reads its input through an area of this size rather than the streams' small default
// buffer.
inline constexpr std::uint16_t InputAreaSize = 30000;

// The whole run on the command line; ends the process.
[[noreturn]] void RunQuiben(int argc, char** argv);

// Steps through the open input until a description was copied or the text ends, and leaves it
// open where the scan stopped.
void ScanForDescription(TextReader& input);

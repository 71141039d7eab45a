// SPDX-License-Identifier: BSD-2-Clause
// vornak: rewrites a text file in place so that every line ends in CR LF, optionally splicing
// the bytes of a second file before, after or around the converted text.
//
// The converted text goes into a working file beside the input (its name with the extension
// ".$$$"); only when that file is complete and on disk does it replace the input, in one rename.
//
// The program's routines; its main (vornak.cpp) runs RunVornak. The tests and the fuzz targets
// call the routines below on streams and command lines of their own.
#pragma once

#include "splice_sides.h"
#include "text_stream.h"

// The whole run on the command line; ends the process.
[[noreturn]] void RunVornak(int argc, char** argv);

// The sides that arguments 2 and 3 choose; only the second byte of the switch counts. None
// without a switch; with one, the append file must pass FileExists, or the run ends.
SpliceSides SelectSplice();

// How the conversion loop moves the bytes between its steps: one by one (the byte loop, which
// the tests hold the others to), what the input's buffer holds in one go (the spans), or whole
// blocks of the input while both streams are plain (the block path, stream_blocks.h).
enum class ConversionPath { ByteLoop, Spans, Blocks };

// The conversion loop over two open streams: the input's text, up to its end, with every line end
// made CR LF. A text that begins with a UTF-16 byte-order mark (FF FE, but not FF FE 00 00, or
// FE FF) is converted in 16-bit units of that order by the same rules, on every path; any other
// text byte by byte. Each step's failure ends the run at the check site of its kind (read, end
// test, write), whichever path or loop made the step.
void ConvertText(TextReader& input, TextWriter& output, ConversionPath path);

// The working file's whole text, into the open writer: the input (argument 1) converted, with the
// append file (argument 2) on the chosen sides. Each file is opened, read and closed here.
void WriteSplicedText(TextWriter& working_file, SpliceSides sides);

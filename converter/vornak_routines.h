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

#include "text_stream.h"

enum SpliceMode { SpliceNone, SpliceStart, SpliceEnd, SpliceBoth };

// The working file beside the input, and what the switch chose to splice.
extern TextWriter WorkingFile;
extern SpliceMode Splice;

// The whole run on the command line; ends the process.
[[noreturn]] void RunVornak(int argc, char** argv);

// Arguments 2 and 3 choose what is spliced; only the second byte of the switch counts.
void SelectSplice();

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

// The input (argument 1), opened and converted into the open working file, then closed.
void ConvertInput();

// The working file's whole text: the append file before and after the converted input, as the
// switch selects.
void WriteSplicedText();

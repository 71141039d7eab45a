// SPDX-License-Identifier: BSD-2-Clause
// The converter's normalizing copy loop over two open streams, for the tests and fuzz targets
// that set the streams' buffers themselves and compare the loop with and without its fast path.
#pragma once

#include "text_stream.h"

// Reads a byte, writes it as the normalizing write does (without its check) and, with
// `fast_path`, lets the fast path move what the reader's buffer holds, until the end of the text.
// Stops at the first failure, which stays pending.
void NormalizingCopyLoop(TextReader& reader, TextWriter& writer, bool fast_path);

// SPDX-License-Identifier: BSD-2-Clause
#include "normalizing_loop.h"

#include "stream_runs.h"

// Copies byte by byte, dropping each CR and turning each LF into the writer's line end: "a", CR,
// LF, "b" becomes "a", a line end, "b". The end is tested only after a byte was read, so an empty
// text still costs one ReadChar.
void NormalizingCopyLoop(TextReader& reader, TextWriter& writer, bool fast_path) {
    for (;;) {
        unsigned char byte = ReadChar(reader);
        if (byte == 0x0A)
            PutLineEnd(writer);
        else if (byte != 0x0D)
            PutChar(writer, byte);
        if (fast_path && PendingError == 0)
            PutNormalizedRun(reader, writer);
        if (PendingError != 0 || AtEndOfText(reader))
            break;
    }
}

// SPDX-License-Identifier: BSD-2-Clause
#include "console_messages.h"

#include "run_control.h"
#include "shown_names.h"
#include "text_stream.h"

void PutLines(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) {
        PutText(ConsoleOut, line);
        PutLineEnd(ConsoleOut);
        CheckPendingError();
    }
}

void EndWithMessage(std::string_view text, std::string_view name) {
    PutText(ConsoleOut, text);
    PutShownName(name);
    PutLineEnd(ConsoleOut);
    // Comes before EndRun, so that a failed write ends the run with its own error status rather
    // than 0.
    CheckPendingError();
    EndRun(0);
}

void EndWithMessageOnNewLine(std::string_view text, std::string_view name) {
    // A failure here stays in PendingError until the one check in EndWithMessage.
    PutLineEnd(ConsoleOut);
    EndWithMessage(text, name);
}

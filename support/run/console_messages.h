// SPDX-License-Identifier: BSD-2-Clause
// What the programs say on the console before they end.
#pragma once

#include <span>
#include <string_view>

// Writes each line to ConsoleOut with a line end, checking after each.
void PutLines(std::span<const std::string_view> lines);

// Writes the text and the name's shown form (shown_names.h) to ConsoleOut, then a line end; checks
// once and ends the run with status 0. The second starts on a line of its own, behind whatever the
// console showed before.
[[noreturn]] void EndWithMessage(std::string_view text, std::string_view name);
[[noreturn]] void EndWithMessageOnNewLine(std::string_view text, std::string_view name);

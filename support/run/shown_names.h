// SPDX-License-Identifier: BSD-2-Clause
// How the messages show a file name: as text that nothing displaying it obeys or misreads.
//
// A name holds whatever bytes its argument held. A terminal obeys the C0 and C1 controls; a CR or
// LF in a redirected standard error forges or overwrites a line of a log or a mail; the
// formatting characters that reorder text (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), break lines (U+2028, U+2029) or take no room (U+200B-U+200D, U+2060-U+2065,
// U+FEFF) make a name read as another; and a byte that belongs to no well-formed UTF-8 sequence
// leaves the display to guess, as does an unpaired surrogate, which a name carries on Win32 as its
// own three bytes (host::NamesCarrySurrogates). Each of these is shown as one "?", however many
// bytes it takes; the rest of well-formed UTF-8 passes as it is. The same text goes to a screen
// and to a file or a pipe. Where the screen shows every byte as a glyph of its own
// (host::ScreenMapsEveryByte, on DOS), nothing is obeyed and the name passes byte for byte.
#pragma once

#include <string_view>

// Writes the shown form of the name to ConsoleOut, silently, as PutText does.
void PutShownName(std::string_view name);

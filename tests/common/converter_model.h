// SPDX-License-Identifier: BSD-2-Clause
// The converter's rules written out independently of the programs, for the tests and the fuzz
// targets to check the real runs against. Plain code with no test framework, so that the fuzz
// targets can use it too.
#pragma once

#include "splice_sides.h"

#include <string>
#include <string_view>

// A text read the way the programs read it (a byte first, the end test after it): the first byte
// whatever it is, 0x1A when there is none, then every byte up to the first 0x1A behind it.
std::string TextAsRead(std::string_view bytes);

// LF becomes CR LF, CR vanishes, every other byte stays.
std::string WithCrLfLineEnds(std::string_view bytes);

// UTF-16 by its byte-order mark: FF FE (little-endian) unless FF FE 00 00, or FE FF (big-endian).
enum class UnitOrder { None, LittleEndian, BigEndian };
UnitOrder UnitOrderOf(std::string_view bytes);

// The same rules in 16-bit units of that order: the mark passes, a CR unit vanishes, an LF unit
// becomes CR LF units, the text ends in front of the first U+001A unit behind the mark, every
// other unit stays, and so does a last odd byte when the text reaches it.
std::string UnitsConverted(std::string_view bytes, UnitOrder order);

// What the converter makes of a file: its text as read, with CR LF line ends; UTF-16 in units.
std::string ConvertedText(std::string_view input);

// Where the append file goes: only the second byte of the switch counts, in either letter case.
// The answer is in the converter's own terms (splice_sides.h), so that a fuzz target compares
// the two choices directly.
SpliceSides SidesChosenBy(std::string_view switch_text);

// The converted input with the append file's text, byte for byte, on the chosen sides.
std::string SplicedText(SpliceSides sides, std::string_view input, std::string_view append);

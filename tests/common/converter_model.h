// SPDX-License-Identifier: BSD-2-Clause
// The converter's rules written out independently of the programs, for the tests and the fuzz
// targets to check the real runs against. Plain code with no test framework, so that the fuzz
// targets can use it too.
#pragma once

#include <string>
#include <string_view>

// A text read the way the programs read it (a byte first, the end test after it): the first byte
// whatever it is, 0x1A when there is none, then every byte up to the first 0x1A behind it.
std::string TextAsRead(std::string_view bytes);

// LF becomes CR LF, CR vanishes, every other byte stays.
std::string WithCrLfLineEnds(std::string_view bytes);

// What the converter makes of a file: its text as read, with CR LF line ends.
std::string ConvertedText(std::string_view input);

// Where the append file goes: only the second byte of the switch counts, in either letter case.
enum class SpliceSides { None, Start, End, Both };
SpliceSides SidesChosenBy(std::string_view switch_text);

// The converted input with the append file's text, byte for byte, on the chosen sides.
std::string SplicedText(SpliceSides sides, std::string_view input, std::string_view append);

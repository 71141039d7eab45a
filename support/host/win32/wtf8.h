// SPDX-License-Identifier: BSD-2-Clause
// Names between the system's UTF-16 and the WTF-8 that the layers above carry. Part of the Win32
// host layer.
//
// WTF-8 is UTF-8 that also takes an unpaired surrogate, as the three bytes its value would take
// (ED A0 80 - ED BF BF). Every sequence of UTF-16 units, well-formed or not, has exactly one such
// form and turns back into the same units: a name the system hands over reaches the system again
// as it was. A surrogate pair is one character, of four bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace host::wtf8 {

// The most bytes one unit takes (a pair takes four for its two).
inline constexpr std::size_t MostBytesPerUnit = 3;

// Writes the WTF-8 form of the units at `out`, which has room for MostBytesPerUnit bytes a unit,
// and answers its length.
std::size_t Encode(const wchar_t* units, std::size_t count, char* out);

// Turns the bytes back into units at `out`, followed by a NUL, within `room` units (the NUL
// among them); *length is the count without the NUL. Answers 0, NameTooLong when they do not
// fit, or ERROR_NO_UNICODE_TRANSLATION for bytes that are no Encode's form: a byte of no
// well-formed sequence, an overlong form, a value beyond U+10FFFF, or a surrogate pair written as
// two surrogates.
int Decode(std::string_view bytes, wchar_t* out, std::size_t room, std::size_t* length);

} // namespace host::wtf8

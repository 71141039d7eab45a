// SPDX-License-Identifier: BSD-2-Clause
// Tables of cases that hold on every host: the Linux tests run them as processes, the DOS tests
// under DOSBox. Every name in them is an upper-case 8.3 name, as DOS makes them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The unit, that many times over: the long texts of the tables and of the tests around them.
std::string Repeat(const std::string& unit, std::size_t times);

// The 16-bit units as little- or big-endian UTF-16, two bytes each.
std::string Utf16Units(bool little, std::u16string_view units);

// vornak TEXT.TXT: the input's bytes and what TEXT.TXT holds afterwards; texts of bytes, then
// UTF-16 texts in both byte orders (labelled "UTF-16 LE: " and "UTF-16 BE: ") and the bytes
// around their marks that stay bytes.
struct ConversionCase {
    std::string label, in, out;
};
std::vector<ConversionCase> ConversionCases();

// vornak TEXT.TXT BBS.ADD <switch> with TEXT.TXT "a" LF and BBS.ADD "N": what TEXT.TXT holds.
struct SpliceSwitchCase {
    std::string switch_text;
    std::string expected;
};
std::vector<SpliceSwitchCase> SpliceSwitchCases();

// vornak TEXT.TXT BBS.ADD <switch>: the bytes of both files and what TEXT.TXT holds afterwards.
struct SpliceByteCase {
    const char* what;
    std::string input, append, switch_text, expected;
};
std::vector<SpliceByteCase> SpliceByteCases();

// quiben IN.TXT: the input and the FILE_ID.DIZ it makes (nullopt: none is made).
struct ExtractionCase {
    const char* name;
    std::string input;
    std::optional<std::string> description;
};
std::vector<ExtractionCase> MarkerCases();

// SPDX-License-Identifier: BSD-2-Clause
// How many cells of a console a character takes: two for the wide and full-width characters of
// East Asian scripts (CJK ideographs, kana, Hangul syllables, the full-width forms) and for the
// emoji of the pictograph blocks, one for every other. Where a host's screen shows them so
// (host::ScreenCountsWideCharacters), the console counts them so for the wrap, and the host
// paints them across both cells.
#pragma once

namespace host {

struct CharacterRange {
    char32_t first, last;
};

inline constexpr CharacterRange WideCharacters[] = {
    {0x1100, 0x115F},   // Hangul Jamo leading consonants
    {0x2E80, 0x303E},   // CJK radicals, ideographic description, CJK symbols and punctuation
    {0x3041, 0x33FF},   // kana, Bopomofo, Hangul compatibility Jamo, Kanbun, CJK strokes
    {0x3400, 0x4DBF},   // CJK ideographs, extension A
    {0x4E00, 0x9FFF},   // CJK unified ideographs
    {0xA000, 0xA4CF},   // Yi
    {0xA960, 0xA97F},   // Hangul Jamo extended A
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0xF900, 0xFAFF},   // CJK compatibility ideographs
    {0xFE10, 0xFE19},   // vertical forms
    {0xFE30, 0xFE6F},   // CJK compatibility forms, small form variants
    {0xFF01, 0xFF60},   // full-width ASCII and punctuation
    {0xFFE0, 0xFFE6},   // full-width signs
    {0x1F300, 0x1F64F}, // pictographs and emoticons
    {0x1F900, 0x1F9FF}, // supplemental pictographs
    {0x20000, 0x2FFFD}, // CJK ideographs, extensions B and later
    {0x30000, 0x3FFFD}, // CJK ideographs, extension G and later
};

constexpr int CellsOf(char32_t character) {
    for (const CharacterRange& range : WideCharacters)
        if (character >= range.first && character <= range.last)
            return 2;
    return 1;
}

} // namespace host

// SPDX-License-Identifier: BSD-2-Clause
// Which byte sequences are well-formed UTF-8: the one rule that the console's painting, the
// shown form of a name (shown_names.h) and the Windows host's names (win32/wtf8.h) go by.
#pragma once

#include <cstddef>

// The length of the well-formed sequence that `lead` starts; 0 when it starts none (a
// continuation byte, C0 and C1, which only start overlong forms, and F5-FF).
constexpr std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `byte` may stand at `index` (from 1) in the sequence that `lead` starts. Four leads
// narrow the second byte's range, which rules out overlong forms, surrogates and values beyond
// U+10FFFF.
constexpr bool ContinuesSequence(unsigned char lead, std::size_t index, unsigned char byte) {
    unsigned char low = 0x80, high = 0xBF;
    if (index == 1) {
        switch (lead) {
        case 0xE0:
            low = 0xA0;
            break;
        case 0xED:
            high = 0x9F;
            break;
        case 0xF0:
            low = 0x90;
            break;
        case 0xF4:
            high = 0x8F;
            break;
        default:
            break;
        }
    }
    return byte >= low && byte <= high;
}

// The code point of a well-formed sequence of `length` bytes.
constexpr char32_t DecodeSequence(const unsigned char* bytes, std::size_t length) {
    constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = bytes[0] & LeadBits[length];
    for (std::size_t i = 1; i < length; ++i)
        value = value << 6 | (bytes[i] & 0x3F);
    return value;
}

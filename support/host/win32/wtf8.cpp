// SPDX-License-Identifier: BSD-2-Clause
#include "wtf8.h"

#include "host.h"
#include "utf8_sequences.h"

#include <windows.h>

namespace host::wtf8 {
namespace {

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The lowest value a sequence of each length may carry: below it the form is overlong.
constexpr char32_t LowestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

// The sequence's length from its lead byte, 0 for a byte that starts none.
std::size_t LengthOf(unsigned char lead) {
    return lead < 0x80 ? 1 : SequenceLength(lead);
}

} // namespace

std::size_t Encode(const wchar_t* units, std::size_t count, char* out) {
    std::size_t length = 0;
    auto put = [&](char32_t bits) { out[length++] = static_cast<char>(bits); };
    for (std::size_t i = 0; i < count; ++i) {
        char32_t value = static_cast<char16_t>(units[i]);
        if (IsHighSurrogate(value) && i + 1 < count &&
            IsLowSurrogate(static_cast<char16_t>(units[i + 1]))) {
            value =
                0x10000 + ((value - 0xD800) << 10) + (static_cast<char16_t>(units[++i]) - 0xDC00);
            put(0xF0 | value >> 18);
            put(0x80 | (value >> 12 & 0x3F));
            put(0x80 | (value >> 6 & 0x3F));
            put(0x80 | (value & 0x3F));
        } else if (value < 0x80) {
            put(value);
        } else if (value < 0x800) {
            put(0xC0 | value >> 6);
            put(0x80 | (value & 0x3F));
        } else {
            // An unpaired surrogate takes this form too.
            put(0xE0 | value >> 12);
            put(0x80 | (value >> 6 & 0x3F));
            put(0x80 | (value & 0x3F));
        }
    }
    return length;
}

int Decode(std::string_view bytes, wchar_t* out, std::size_t room, std::size_t* length) {
    std::size_t count = 0;
    // Whether the last unit was a high surrogate written on its own: a low one right after it
    // would make the two a pair, whose form is the four bytes.
    bool after_lone_high = false;
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t sequence = LengthOf(lead);
        if (sequence == 0 || i + sequence > bytes.size())
            return ERROR_NO_UNICODE_TRANSLATION;
        // Any continuation byte, unlike UTF-8: surrogates written on their own are WTF-8's.
        const auto* sequence_bytes = reinterpret_cast<const unsigned char*>(bytes.data() + i);
        for (std::size_t k = 1; k < sequence; ++k)
            if ((sequence_bytes[k] & 0xC0) != 0x80)
                return ERROR_NO_UNICODE_TRANSLATION;
        char32_t value = DecodeSequence(sequence_bytes, sequence);
        if (value < LowestOfLength[sequence] || value > 0x10FFFF ||
            (after_lone_high && IsLowSurrogate(value)))
            return ERROR_NO_UNICODE_TRANSLATION;
        after_lone_high = IsHighSurrogate(value);
        std::size_t units = value > 0xFFFF ? 2 : 1;
        if (count + units >= room)
            return NameTooLong;
        if (units == 2) {
            out[count++] = static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
            out[count++] = static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out[count++] = static_cast<wchar_t>(value);
        }
        i += sequence;
    }
    if (room == 0)
        return NameTooLong;
    out[count] = L'\0';
    *length = count;
    return 0;
}

} // namespace host::wtf8

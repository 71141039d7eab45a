// SPDX-License-Identifier: BSD-2-Clause
#include "shown_names.h"

#include "host.h"
#include "text_stream.h"
#include "utf8_sequences.h"

#include <cstddef>

namespace {

struct CodePoints {
    char32_t first, last;
};

// The characters shown as "?": C0, DEL and C1, the formatting characters of shown_names.h, and
// the surrogates, which only a name that carries them (host::NamesCarrySurrogates) can hold.
constexpr CodePoints HiddenCharacters[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x061C, 0x061C}, {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x2069}, {0xD800, 0xDFFF}, {0xFEFF, 0xFEFF},
};

bool IsHidden(char32_t character) {
    for (const CodePoints& range : HiddenCharacters)
        if (character >= range.first && character <= range.last)
            return true;
    return false;
}

// An unpaired surrogate as a Win32 name carries it: ED A0-BF 80-BF.
bool IsCarriedSurrogate(std::string_view rest) {
    return rest.size() >= 3 && static_cast<unsigned char>(rest[0]) == 0xED &&
           static_cast<unsigned char>(rest[1]) >= 0xA0 &&
           static_cast<unsigned char>(rest[1]) <= 0xBF &&
           static_cast<unsigned char>(rest[2]) >= 0x80 &&
           static_cast<unsigned char>(rest[2]) <= 0xBF;
}

// The length of the well-formed character at the start of `rest` (not empty); 0 when its first
// byte starts none, which then stands alone.
std::size_t CharacterLength(std::string_view rest) {
    auto lead = static_cast<unsigned char>(rest[0]);
    if (lead < 0x80)
        return 1;
    std::size_t length = SequenceLength(lead);
    if (length == 0 || length > rest.size())
        return 0;
    if (host::NamesCarrySurrogates && IsCarriedSurrogate(rest))
        return 3;
    for (std::size_t i = 1; i < length; ++i)
        if (!ContinuesSequence(lead, i, static_cast<unsigned char>(rest[i])))
            return 0;
    return length;
}

char32_t Decode(std::string_view character) {
    return DecodeSequence(reinterpret_cast<const unsigned char*>(character.data()),
                          character.size());
}

void StoreShownForm(std::string_view name) {
    while (!name.empty()) {
        std::size_t length = CharacterLength(name);
        if (length == 0) {
            StoreByte(ConsoleOut, '?'); // a byte of no well-formed character
            name.remove_prefix(1);
            continue;
        }
        std::string_view character = name.substr(0, length);
        if (IsHidden(Decode(character))) {
            StoreByte(ConsoleOut, '?');
        } else {
            for (char byte : character)
                StoreByte(ConsoleOut, static_cast<unsigned char>(byte));
        }
        name.remove_prefix(length);
    }
}

} // namespace

void PutShownName(std::string_view name) {
    if constexpr (host::ScreenMapsEveryByte) {
        PutText(ConsoleOut, name);
    } else {
        StoreShownForm(name);
        FinishWrite(ConsoleOut);
    }
}

// SPDX-License-Identifier: BSD-2-Clause
#include "converter_model.h"

// Computes converted and spliced texts from whole strings in memory, without shared state.
// ConvertedText looks for a byte order mark: marked input goes through UnitsConverted in 16-bit
// units, the rest through TextAsRead and then WithCrLfLineEnds. SplicedText puts the second text
// before or after that result.
std::string TextAsRead(std::string_view bytes) {
    if (bytes.empty())
        return "\x1A";
    // The search starts at index 1, so a leading 0x1A is kept and only a later one ends the text.
    return std::string(bytes.substr(0, bytes.find('\x1A', 1)));
}

std::string WithCrLfLineEnds(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes) {
        if (byte == '\n')
            out += "\r\n";
        else if (byte != '\r')
            out += byte;
    }
    return out;
}

UnitOrder UnitOrderOf(std::string_view bytes) {
    using namespace std::string_view_literals;
    // FF FE 00 00 is also the UTF-32 little-endian mark, so such input is handled as plain bytes.
    if (bytes.starts_with("\xFF\xFE"sv) && !bytes.starts_with("\xFF\xFE\0\0"sv))
        return UnitOrder::LittleEndian;
    if (bytes.starts_with("\xFE\xFF"sv))
        return UnitOrder::BigEndian;
    return UnitOrder::None;
}

std::string UnitsConverted(std::string_view bytes, UnitOrder order) {
    const bool little = order == UnitOrder::LittleEndian;
    auto unit_of = [&](std::size_t at) {
        const unsigned first = static_cast<unsigned char>(bytes[at]);
        const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
        return little ? first | second << 8 : first << 8 | second;
    };
    const std::string line_end = little ? std::string("\r\0\n\0", 4) : std::string("\0\r\0\n", 4);
    std::string out(bytes.substr(0, 2));
    std::size_t at = 2;
    // Stops before a lone last byte: of FF FE 41 00 42, the loop copies 41 00 and the final return
    // appends 42.
    for (; at + 1 < bytes.size(); at += 2) {
        const unsigned unit = unit_of(at);
        if (unit == 0x001A)
            return out;
        if (unit == 0x000A)
            out += line_end;
        else if (unit != 0x000D)
            out += bytes.substr(at, 2);
    }
    return out + std::string(bytes.substr(at));
}

std::string ConvertedText(std::string_view input) {
    if (const UnitOrder order = UnitOrderOf(input); order != UnitOrder::None)
        return UnitsConverted(input, order);
    return WithCrLfLineEnds(TextAsRead(input));
}

SpliceSides SidesChosenBy(std::string_view switch_text) {
    // The second character decides, so shorter text has none to look at.
    if (switch_text.size() < 2)
        return SpliceSides::None;
    switch (switch_text[1]) {
    case 'S':
    case 's':
        return SpliceSides::Start;
    case 'E':
    case 'e':
        return SpliceSides::End;
    case 'B':
    case 'b':
        return SpliceSides::Both;
    default:
        return SpliceSides::None;
    }
}

std::string SplicedText(SpliceSides sides, std::string_view input, std::string_view append) {
    // Not converted, so its line ends stay as they are; an empty append still adds one 0x1A.
    const std::string piece = TextAsRead(append);
    std::string result;
    if (sides == SpliceSides::Start || sides == SpliceSides::Both)
        result += piece;
    result += ConvertedText(input);
    if (sides == SpliceSides::End || sides == SpliceSides::Both)
        result += piece;
    return result;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "converter_model.h"

std::string TextAsRead(std::string_view bytes) {
    if (bytes.empty())
        return "\x1A";
    // Searching from index 1 keeps a leading 0x1A: the bytes 1A 61 1A 62 give 1A 61.
    return std::string(bytes.substr(0, bytes.find('\x1A', 1)));
}

std::string WithCrLfLineEnds(std::string_view bytes) {
    std::string out;
    // Room for some added CRs; a low guess only costs a reallocation.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes) {
        if (byte == '\n')
            out += "\r\n";
        else if (byte != '\r')
            out += byte;
    }
    return out;
}

std::string ConvertedText(std::string_view input) {
    return WithCrLfLineEnds(TextAsRead(input));
}

SpliceSides SidesChosenBy(std::string_view switch_text) {
    // Guards the index below; a switch of one byte or none chooses no side.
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
    // The piece is cut at its end of text but keeps its line ends: append "x\n" on both sides of
    // "a\n" gives "x\na\r\nx\n".
    const std::string piece = TextAsRead(append);
    std::string result;
    if (sides == SpliceSides::Start || sides == SpliceSides::Both)
        result += piece;
    result += ConvertedText(input);
    if (sides == SpliceSides::End || sides == SpliceSides::Both)
        result += piece;
    return result;
}

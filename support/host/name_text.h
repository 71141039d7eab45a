// SPDX-License-Identifier: BSD-2-Clause
// Fixed-capacity texts for file names.
//
// The capacity is the host's own path limit, so no name the host accepts is ever cut. A name
// that does not fit keeps one byte beyond the limit, which marks it overlong: every call on it
// then fails as the host fails a name that is too long. Because the mark is that byte, it travels
// with the text: a name built from an overlong one is overlong too.
#pragma once

#include "host.h"

#include <cstddef>
#include <string_view>

inline constexpr std::size_t NameCapacity = host::PathLimit;

// The length comes first: a short name then lies on one page with it, and the rest of the
// capacity is never touched.
struct NameText {
    std::size_t length;
    char bytes[NameCapacity + 2]; // up to one byte beyond the limit, always NUL-terminated

    void Assign(std::string_view text) {
        length = 0;
        bytes[0] = '\0';
        Append(text);
    }
    void Append(std::string_view text) {
        for (char byte : text) {
            if (length > NameCapacity)
                break;
            bytes[length++] = byte;
        }
        bytes[length] = '\0';
    }
    // Makes the text overlong whatever it holds.
    void MarkOverlong() {
        while (length <= NameCapacity)
            bytes[length++] = '?';
        bytes[length] = '\0';
    }
    bool Overlong() const { return length > NameCapacity; }
    std::string_view View() const { return {bytes, length}; }
    const char* CString() const { return bytes; }
    bool Empty() const { return length == 0; }
};

// The ASCII letters a to z in capitals; every other byte as it is.
inline unsigned char AsciiUpperCase(unsigned char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

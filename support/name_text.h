// Fixed-capacity texts for file names.
//
// The capacity is the host's own path limit, so no name the host accepts is ever cut. A name
// that does not fit is kept as far as it fits and marked overlong; every call on it then fails
// as the host fails a name that is too long.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t NameCapacity = 4095; // the longest path the host takes

struct NameText {
    char bytes[NameCapacity + 1]; // always NUL-terminated for the host
    std::size_t length;
    bool overlong;

    void Assign(std::string_view text) {
        length = 0;
        overlong = false;
        bytes[0] = '\0';
        Append(text);
    }
    void Append(std::string_view text) {
        for (char byte : text) {
            if (length == NameCapacity) {
                overlong = true;
                break;
            }
            bytes[length++] = byte;
        }
        bytes[length] = '\0';
    }
    std::string_view View() const { return {bytes, length}; }
    const char* CString() const { return bytes; }
    bool Empty() const { return length == 0; }
};

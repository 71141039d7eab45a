// SPDX-License-Identifier: BSD-2-Clause
// The command tail of the PSP, split into the arguments that main receives. Part of the DOS host
// layer: start.S calls it before main.
//
// The PSP holds the tail at 80h: a count byte, then at most 127 bytes. An argument is a run of
// bytes above 20h; every byte from 00h to 20h separates arguments, and nothing else groups them
// (no quotes, no escape). Each argument is copied with a NUL after it, so that the array has the
// shape main takes: the program's name first (empty here), then the arguments.
#include <cstddef>
#include <cstdint>

extern "C" {
extern const unsigned char DosCommandTail[]; // the linker script: offset 80h of the PSP
char* DosArguments[66];
std::int32_t DosCommandLine();
}

namespace {

constexpr std::size_t TailCapacity = 127;
// The longest tail splits into 64 words, each with its NUL: 128 bytes, and one for the name.
char Words[TailCapacity + 2];

} // namespace

std::int32_t DosCommandLine() {
    std::size_t count = DosCommandTail[0];
    if (count > TailCapacity)
        count = TailCapacity;
    const unsigned char* tail = DosCommandTail + 1;
    char* out = Words;
    *out = '\0';
    DosArguments[0] = out++;
    std::int32_t argc = 1;
    for (std::size_t i = 0; i < count;) {
        if (tail[i] <= 0x20) {
            ++i;
            continue;
        }
        DosArguments[argc++] = out;
        while (i < count && tail[i] > 0x20)
            *out++ = static_cast<char>(tail[i++]);
        *out++ = '\0';
    }
    DosArguments[argc] = nullptr;
    return argc;
}

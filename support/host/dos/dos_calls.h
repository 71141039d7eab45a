// SPDX-License-Identifier: BSD-2-Clause
// The services of interrupt 21h (DOS) and 10h (the display adapter's BIOS), as register sets.
// Part of the DOS host layer, and the only place beside start.S that raises an interrupt.
//
// The programs are tiny-model .COM images: CS, DS, ES and SS all hold the PSP's segment, so a
// near pointer is an offset in that segment and every buffer handed to DOS is reached through DS
// or ES as they stand. The compiler's pointers are 32 bits wide with their upper half zero.
#pragma once

#include <cstdint>

namespace host::dos {

struct Registers {
    std::uint16_t ax, bx, cx, dx, si, di;
};

// Interrupt 21h; true when DOS set the carry flag (the call failed, its code in ax).
inline bool CallDos(Registers& r) {
    bool carry;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                   "+D"(r.di)
                 :
                 : "memory");
    return carry;
}

// Interrupt 10h. Some adapters' BIOS changes BP in the scroll and write services, the font
// information service answers in ES:BP, and the compiler will not take BP as a clobber: both are
// saved around the call here.
inline void CallVideo(Registers& r) {
    asm volatile("push %%ebp\n\tpushw %%es\n\tint $0x10\n\tpopw %%es\n\tpop %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory", "cc");
}

// An interrupt vector: segment and offset.
struct Vector {
    std::uint16_t segment, offset;
};

// Get interrupt vector (AH=35h), which answers in ES:BX; ES is put back at once.
inline Vector GetVector(std::uint8_t number) {
    std::uint16_t ax = static_cast<std::uint16_t>(0x3500 | number), bx = 0, segment = 0;
    asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %2\n\tpopw %%es"
                 : "+a"(ax), "+b"(bx), "=r"(segment)
                 :
                 : "memory", "cc");
    return {segment, bx};
}

// Set interrupt vector (AH=25h) from DS:DX; DS is put back at once.
inline void SetVector(std::uint8_t number, Vector vector) {
    std::uint16_t ax = static_cast<std::uint16_t>(0x2500 | number);
    asm volatile("pushw %%ds\n\tmov %2, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax)
                 : "d"(vector.offset), "r"(vector.segment)
                 : "memory", "cc");
}

// The segment every register points at in a .COM program: the PSP's.
inline std::uint16_t ProgramSegment() {
    std::uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

// The near address of an object or function in the program's segment.
inline std::uint16_t Offset(const volatile void* address) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

} // namespace host::dos

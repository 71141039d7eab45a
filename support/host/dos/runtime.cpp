// SPDX-License-Identifier: BSD-2-Clause
// The few routines that compiled code expects of a C runtime, for the DOS programs, which link
// none: the compiler's 32-bit libgcc cannot run in real mode. Part of the DOS host layer.
//
// The memory routines use the string instructions; the division helpers are what 64-bit
// divisions compile into on a 32-bit target; the std::__throw_* functions are what the standard
// library's checked operations call. The programs keep every view within its bounds, so these
// are never reached; if one were, the run ends as a failed one, with the number of a general
// failure.
#include "error_numbers.h"
#include "failure_record.h"
#include "host.h"

#include <cstddef>
#include <cstdint>

namespace {
[[noreturn]] void Unreachable() {
    AbortRun(ErrorGeneralFailure);
}
} // namespace

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
    void* start = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return start;
}

void* memmove(void* to, const void* from, std::size_t count) {
    if (to <= from || static_cast<const char*>(from) + count <= static_cast<char*>(to))
        return memcpy(to, from, count);
    // Overlapping with the target above: copied from the last byte down.
    char* last_to = static_cast<char*>(to) + count - 1;
    const char* last_from = static_cast<const char*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld"
                 : "+D"(last_to), "+S"(last_from), "+c"(count)
                 :
                 : "memory");
    return to;
}

void* memset(void* to, int value, std::size_t count) {
    void* start = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return start;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

void* memchr(const void* area, int value, std::size_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(area);
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] == static_cast<unsigned char>(value))
            return const_cast<unsigned char*>(bytes + i);
    return nullptr;
}

std::size_t strlen(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

int strcmp(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// Shift and subtract, one quotient bit at a time: only shifts, compares and subtractions, which
// the compiler makes inline, so nothing here calls back into itself.
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
    std::uint64_t quotient = 0, rest = 0;
    if (divisor == 0)
        Unreachable();
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= std::uint64_t{1} << bit;
        }
    }
    if (remainder)
        *remainder = rest;
    return quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
    return __udivmoddi4(dividend, divisor, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
    std::uint64_t rest = 0;
    __udivmoddi4(dividend, divisor, &rest);
    return rest;
}

namespace {
std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}
} // namespace

// Signed: truncated toward zero, the remainder taking the dividend's sign.
std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
    std::uint64_t quotient = __udivmoddi4(Magnitude(dividend), Magnitude(divisor), nullptr);
    bool negative = (dividend < 0) != (divisor < 0);
    return static_cast<std::int64_t>(negative ? 0 - quotient : quotient);
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
    std::uint64_t rest = 0;
    __udivmoddi4(Magnitude(dividend), Magnitude(divisor), &rest);
    return static_cast<std::int64_t>(dividend < 0 ? 0 - rest : rest);
}

// A process ended before the run layer took over its ends (see run_end.h) ends with the status
// alone.
[[noreturn]] void _Exit(int status) {
    host::ExitProcess(status);
}

} // extern "C"

namespace std {

[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
    Unreachable();
}
[[noreturn]] void __throw_out_of_range(const char*) {
    Unreachable();
}
[[noreturn]] void __throw_length_error(const char*) {
    Unreachable();
}
[[noreturn]] void __throw_logic_error(const char*) {
    Unreachable();
}

} // namespace std

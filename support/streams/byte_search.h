// SPDX-License-Identifier: BSD-2-Clause
// Finding the first of a few byte values, sixteen bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t SearchBlock = 16;

// Index of the first byte among the 16 at `bytes` that is a, b or c; 16 when there is none.
inline std::size_t FirstOfInBlock(const unsigned char* bytes, unsigned char a, unsigned char b,
                                  unsigned char c) {
#if defined(__SSE2__)
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(a))),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(b)))),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(c))));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    return mask != 0 ? static_cast<std::size_t>(__builtin_ctz(mask)) : SearchBlock;
#else
    // A word at a time: a byte of x is zero exactly where the word held the value, and the
    // lowest flagged byte is the first match (the flags above it may be false alarms).
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    auto flags = [](std::uint64_t word, unsigned char value) {
        std::uint64_t x = word ^ (Ones * value);
        return (x - Ones) & ~x & Highs;
    };
    for (std::size_t half = 0; half < SearchBlock; half += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + half, sizeof word);
        if (std::uint64_t found = flags(word, a) | flags(word, b) | flags(word, c); found != 0) {
            for (std::size_t i = half; i < half + 8; ++i)
                if (bytes[i] == a || bytes[i] == b || bytes[i] == c)
                    return i;
        }
    }
    return SearchBlock;
#endif
}

// The same for the `count` bytes (fewer than 16) that end at `end`, where the 16 bytes before
// `end` are all readable: index of the first match among them, or `count`.
inline std::size_t FirstOfInTail(const unsigned char* end, std::size_t count, unsigned char a,
                                 unsigned char b, unsigned char c) {
#if defined(__SSE2__)
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - SearchBlock));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(a))),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(b)))),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(c))));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) >> (SearchBlock - count);
    return mask != 0 ? static_cast<std::size_t>(__builtin_ctz(mask)) : count;
#else
    const unsigned char* bytes = end - count;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] == a || bytes[i] == b || bytes[i] == c)
            return i;
    return count;
#endif
}

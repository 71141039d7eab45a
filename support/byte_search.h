// Finding the first of a few byte values in a buffer, many bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Length of the leading run of bytes that are none of a, b and c.
inline std::size_t LeadingRunWithout(const unsigned char* bytes, std::size_t count, unsigned char a,
                                     unsigned char b, unsigned char c) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i match_a = _mm_set1_epi8(static_cast<char>(a));
    const __m128i match_b = _mm_set1_epi8(static_cast<char>(b));
    const __m128i match_c = _mm_set1_epi8(static_cast<char>(c));
    auto hits_at = [&](std::size_t at) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, match_a), _mm_cmpeq_epi8(block, match_b)),
            _mm_cmpeq_epi8(block, match_c));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    if (count >= 16) {
        for (; i + 16 <= count; i += 16)
            if (unsigned mask = hits_at(i); mask != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (i == count)
            return count;
        // The last 16 bytes, overlapping the ones already found clear.
        std::size_t last = count - 16;
        if (unsigned mask = hits_at(last); mask != 0)
            return last + static_cast<std::size_t>(__builtin_ctz(mask));
        return count;
    }
#else
    // A word at a time: a byte of x is zero exactly where the word held the value.
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    auto has = [](std::uint64_t word, unsigned char value) {
        std::uint64_t x = word ^ (Ones * value);
        return ((x - Ones) & ~x & Highs) != 0;
    };
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (has(word, a) || has(word, b) || has(word, c))
            break;
    }
#endif
    for (; i < count; ++i)
        if (bytes[i] == a || bytes[i] == b || bytes[i] == c)
            break;
    return i;
}

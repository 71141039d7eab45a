// SPDX-License-Identifier: BSD-2-Clause
#include "stream_spans.h"

#include "byte_search.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) &&                             \
    (defined(__GNUC__) || defined(__clang__))
#define TOOLS_SPAN_PATHS_X86 1
#include <immintrin.h>
#endif

// The C library's header is C (clang's C++ does not take its _Bool); GCC's C++ takes it.
#if defined(TOOLS_SPAN_PATHS_X86) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TOOLS_CPU_FEATURES_FROM_LIBC 1
#endif

// Each span operation has a portable path (SSE2 where the build has it, else a word at a time)
// and, on x86, paths for wider vector units: SSSE3, which expands LF to CR LF by byte shuffles 16
// bytes at a time, and AVX2, the same with 32 bytes at once where no shuffle is needed. The
// widest the processor offers is chosen at the first call; with SSSE3 alone the skip and the
// block pass stay portable. All of them move the same bytes with the writer's transfers at the
// same points; only the number of instructions per byte differs.

namespace {

// Where a normalizing span stands. The positions live in locals while bytes are stored: a store
// through the buffer could otherwise be taken to change them.
struct Span {
    const unsigned char* in;
    std::size_t in_position;
    std::size_t in_fill;
    unsigned char* out;
    std::size_t out_position;
    std::size_t out_size;
    bool failed;
};

Span StartSpan(const TextReader& from, const TextWriter& to) {
    return {from.buffer, from.position, from.fill, to.buffer, to.position, to.buffer_size, false};
}

void EndSpan(TextReader& from, TextWriter& to, const Span& span) {
    from.position = static_cast<std::uint16_t>(span.in_position);
    to.position = static_cast<std::uint16_t>(span.out_position);
}

// The writer's buffer is full: it is transferred, as the store of its last byte would have done.
void TransferFull(TextWriter& to, Span& span) {
    to.position = static_cast<std::uint16_t>(span.out_position);
    Transfer(to);
    span.out_position = to.position;
    span.failed = PendingError != 0;
}

// Stores one byte; a full buffer is transferred at once, as StoreByte does it.
void Put(TextWriter& to, Span& span, unsigned char byte) {
    span.out[span.out_position++] = byte;
    if (span.out_position == span.out_size)
        TransferFull(to, span);
}

// The byte loop's handling of one byte that needs a decision; false at a 0x1A, which the loop's
// end test stops in front of.
bool NormalizeOneByte(TextWriter& to, Span& span) {
    unsigned char byte = span.in[span.in_position];
    if (byte == EndOfTextByte)
        return false;
    ++span.in_position;
    if (byte == 0x0A) {
        Put(to, span, LineEnd[0]);
        if (!span.failed)
            Put(to, span, LineEnd[1]);
    } else if (byte != 0x0D) {
        Put(to, span, byte);
    }
    return true;
}

// The portable path: plain spans go across with one copy, the bytes that need a decision one by
// one.
void NormalizePortable(TextReader& from, TextWriter& to) {
    Span span = StartSpan(from, to);
    while (!span.failed && span.in_position < span.in_fill) {
        // The plain bytes before the first CR, LF or 0x1A go straight into the writer, 32 or 16
        // at a time where both buffers have room, else as many as fit. A window is copied whole
        // even when its plain span is shorter: the bytes behind the span land beyond the writer's
        // position, where they are not waiting bytes, and the next store overwrites them.
        const unsigned char* in = span.in + span.in_position;
        std::size_t ahead = span.in_fill - span.in_position;
        std::size_t room = span.out_size - span.out_position;
        std::size_t window = 0;
        std::size_t plain = 0;
        if (ahead >= 2 * SearchBlock && room >= 2 * SearchBlock) {
            window = 2 * SearchBlock;
            plain = FirstOfInBlock(in, 0x0A, 0x0D, EndOfTextByte);
            if (plain == SearchBlock)
                plain += FirstOfInBlock(in + SearchBlock, 0x0A, 0x0D, EndOfTextByte);
            std::memcpy(span.out + span.out_position, in, 2 * SearchBlock);
        } else if (ahead >= SearchBlock || span.in_fill >= SearchBlock) {
            // Fewer than 16 bytes ahead are searched as the tail of the last 16 of the buffer,
            // which are all readable once it holds 16; the copy then takes only the plain span.
            window = ahead < SearchBlock ? ahead : SearchBlock;
            plain = window == SearchBlock
                        ? FirstOfInBlock(in, 0x0A, 0x0D, EndOfTextByte)
                        : FirstOfInTail(span.in + span.in_fill, window, 0x0A, 0x0D, EndOfTextByte);
            if (room >= SearchBlock && window == SearchBlock) {
                std::memcpy(span.out + span.out_position, in, SearchBlock);
            } else {
                plain = plain < room ? plain : room;
                std::memcpy(span.out + span.out_position, in, plain);
            }
        }
        span.in_position += plain;
        span.out_position += plain;
        if (span.out_position == span.out_size) {
            TransferFull(to, span);
            continue;
        }
        if (window != 0 && plain == window)
            continue; // the whole window was plain
        if (!NormalizeOneByte(to, span))
            break;
    }
    EndSpan(from, to, span);
}

void SkipPortable(TextReader& stream, unsigned char stop) {
    std::size_t position = stream.position;
    const std::size_t fill = stream.fill;
    while (fill - position >= SearchBlock) {
        std::size_t plain = FirstOfInBlock(stream.buffer + position, stop, stop, EndOfTextByte);
        position += plain;
        if (plain < SearchBlock) {
            stream.position = static_cast<std::uint16_t>(position);
            return;
        }
    }
    while (position < fill && stream.buffer[position] != stop &&
           stream.buffer[position] != EndOfTextByte)
        ++position;
    stream.position = static_cast<std::uint16_t>(position);
}

// One pass of the portable path: plain 16-byte windows are copied whole (the bytes behind a
// shorter plain span land where the next store overwrites them), the other bytes one by one.
NormalizedRun RunPortable(const TextReader& from, std::size_t count, unsigned char* out) {
    const unsigned char* in = from.buffer + from.position;
    std::size_t taken = 0, made = 0;
    while (taken < count) {
        if (count - taken >= SearchBlock) {
            const std::size_t plain = FirstOfInBlock(in + taken, 0x0A, 0x0D, EndOfTextByte);
            std::memcpy(out + made, in + taken, SearchBlock);
            taken += plain;
            made += plain;
            if (plain == SearchBlock)
                continue;
        }
        const unsigned char byte = in[taken];
        if (byte == EndOfTextByte)
            return {taken, made, true};
        ++taken;
        if (byte == 0x0A) {
            out[made++] = LineEnd[0];
            out[made++] = LineEnd[1];
        } else if (byte != 0x0D) {
            out[made++] = byte;
        }
    }
    return {taken, made, false};
}

#if defined(TOOLS_SPAN_PATHS_X86)

enum class CpuFeature { Ssse3, Avx2, Popcnt };

// Whether the processor has the feature, and the system lets programs use it. The C library's
// answer costs nothing, as it found out at the start already; the compiler's own check would
// ask the processor again, at every start, which is not free in a virtual machine. The C
// library's answer also leaves out what its tunables take away (GLIBC_TUNABLES, such as
// glibc.cpu.hwcaps=-AVX2), so that a narrower path can be chosen for a process.
bool CpuHas(CpuFeature feature) {
#if defined(TOOLS_CPU_FEATURES_FROM_LIBC)
    switch (feature) {
    case CpuFeature::Ssse3:
        return CPU_FEATURE_ACTIVE(SSSE3);
    case CpuFeature::Avx2:
        return CPU_FEATURE_ACTIVE(AVX2);
    case CpuFeature::Popcnt:
        return CPU_FEATURE_ACTIVE(POPCNT);
    }
    return false;
#else
    __builtin_cpu_init();
    switch (feature) {
    case CpuFeature::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case CpuFeature::Avx2:
        return __builtin_cpu_supports("avx2");
    case CpuFeature::Popcnt:
        return __builtin_cpu_supports("popcnt");
    }
    return false;
#endif
}

// How many bytes a normalizing write makes of this one.
std::size_t OutputOf(unsigned char byte) {
    return byte == 0x0A ? 2 : byte == 0x0D ? 0 : 1;
}

// The input bytes that give the first `count` output bytes (the last of them counted whole),
// for a transfer that failed part way through a block: the reader then stands behind the byte
// whose store filled the buffer.
std::size_t InputGiving(const unsigned char* in, std::size_t count) {
    std::size_t taken = 0;
    for (std::size_t made = 0; made < count; ++taken)
        made += OutputOf(in[taken]);
    return taken;
}

// Index of the lowest set bit of a mask that has one.
std::size_t LowestSet(unsigned long long mask) {
    return static_cast<std::size_t>(__builtin_ctzll(mask));
}

// Expanding LF to CR LF within a vector. Eight input bytes are shuffled into up to sixteen
// output bytes; the source register holds the eight bytes in its low half and CRs in its high
// half, so that a control byte of 8 inserts a CR. The table has one control for each pattern of
// LFs among the eight bytes, with the number of bytes it makes.
struct ExpandTable {
    alignas(16) unsigned char control[256][16];
    unsigned char length[256];
};

constexpr ExpandTable MakeExpandTable() {
    ExpandTable table{};
    for (unsigned pattern = 0; pattern < 256; ++pattern) {
        unsigned made = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((pattern >> i & 1) != 0)
                table.control[pattern][made++] = 8;
            table.control[pattern][made++] = static_cast<unsigned char>(i);
        }
        table.length[pattern] = static_cast<unsigned char>(made);
        while (made < 16)
            table.control[pattern][made++] = 8;
    }
    return table;
}

constexpr ExpandTable Expand = MakeExpandTable();

// The vector paths store what they make into a stage on the stack rather than straight into the
// writer's small buffer: behind what the stage holds there is always room for the most that one
// block can make, so a block is stored with whole vector stores and no check of room. Whenever
// the stage holds the buffer's worth, that much goes into the buffer and is transferred at once,
// which is where the byte loop's store of the byte that filled the buffer would have transferred
// it. The writer's waiting bytes go into the stage first and back into its buffer at the end.
constexpr std::size_t StagedBufferLimit = 256;
constexpr std::size_t BlockOutputLimit = 64; // two bytes for each of 32
constexpr std::size_t StageSize = 4 * StagedBufferLimit;

bool FitsStage(const TextWriter& to) {
    return to.buffer_size >= BlockOutputLimit && to.buffer_size <= StagedBufferLimit;
}

// Copies `count` waiting bytes between the stage and a writer's buffer of `size` bytes: the
// stream's own buffer is copied whole, inline (the bytes beyond the count are not waiting
// bytes, wherever they land).
void CopyWaiting(unsigned char* to, const unsigned char* from, std::size_t count,
                 std::size_t size) {
    if (size == StreamBufferSize)
        std::memcpy(to, from, StreamBufferSize);
    else
        std::memcpy(to, from, count);
}

// Where the stage stands after a transfer: the point at which it holds the next buffer's worth,
// and where the next block goes. `full_at` is null if the transfer failed.
struct StageEnd {
    unsigned char* full_at;
    unsigned char* out;
};

// Transfers the buffer's worth that ends at `full_at`. What is left is moved to the front before
// the stage runs short of room behind it.
[[gnu::noinline]] StageEnd TransferStaged(TextWriter& to, unsigned char* stage,
                                          unsigned char* full_at, unsigned char* out) {
    const std::size_t size = to.buffer_size;
    CopyWaiting(to.buffer, full_at - size, size, size);
    to.position = static_cast<std::uint16_t>(size);
    Transfer(to);
    if (PendingError != 0)
        return {nullptr, out};
    if (full_at - stage > static_cast<std::ptrdiff_t>(StageSize - 2 * StagedBufferLimit)) {
        std::size_t held = static_cast<std::size_t>(out - full_at);
        std::memmove(stage, full_at, held);
        return {stage + size, stage + held};
    }
    return {full_at + size, out};
}

// The reader's position after a transfer failed in the block at `in`: behind the byte whose
// store filled the buffer, which came `room` bytes into the block's output.
void StopAtFailure(TextReader& from, const unsigned char* in, std::size_t room) {
    from.position = static_cast<std::uint16_t>(static_cast<std::size_t>(in - from.buffer) +
                                               InputGiving(in, room));
}

// What one block of input gave: `taken` input bytes consumed, `made` output bytes stored, and
// whether a 0x1A stands behind them.
struct Step {
    unsigned taken;
    unsigned made;
    bool at_end;
};

// The byte loop over `count` bytes at `in`, up to a 0x1A. A CR at the end waits for the next
// step, which sees what follows it, unless it is all there is.
[[gnu::noinline]] Step ByteLoopStep(const unsigned char* in, unsigned count, unsigned char* to) {
    unsigned made = 0;
    for (unsigned i = 0; i < count; ++i) {
        unsigned char byte = in[i];
        if (byte == EndOfTextByte)
            return {i, made, true};
        if (byte == 0x0A) {
            to[made++] = LineEnd[0];
            to[made++] = LineEnd[1];
        } else if (byte != 0x0D) {
            to[made++] = byte;
        } else if (i + 1 == count && i != 0) {
            return {i, made, false};
        }
    }
    return {count, made, false};
}

// A block in the vector paths, from the masks of its LFs, CRs and 0x1A bytes among its `count`
// bytes. In text as it comes, every CR stands right before an LF: such a pair stays as it is
// (the byte loop drops the CR and makes CR LF of the LF), and an LF without a CR before it
// becomes CR LF. So a block is one expansion, by shuffles, of the LFs that have no CR before
// them, with every other byte kept, CRs included. A CR in the block's last byte waits for the
// next block, which sees what follows it. A block with a 0x1A, or a CR that no LF follows, goes
// by the byte loop instead (`careful`).
struct BlockPlan {
    unsigned expanded; // the LFs that become CR LF
    unsigned taken;
    bool careful;
};

[[gnu::always_inline]] inline BlockPlan PlanBlock(unsigned lf, unsigned cr, unsigned eot,
                                                  unsigned count) {
    const unsigned last = 1u << (count - 1);
    const unsigned lone_cr = cr & ~(lf >> 1) & ~last;
    const unsigned taken = count - ((cr & last) != 0 ? 1 : 0);
    return {lf & ~(cr << 1), taken, (eot | lone_cr) != 0 || taken == 0};
}

// A bit for each of the bytes that has the value.
[[gnu::target("ssse3"), gnu::always_inline]] inline unsigned HitsOf(__m128i bytes,
                                                                    unsigned char value) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)))));
}

[[gnu::target("avx2"), gnu::always_inline]] inline unsigned HitsOf(__m256i bytes,
                                                                   unsigned char value) {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(value)))));
}

// Up to 16 bytes (SSSE3): `bytes` holds them from its first byte on, `count` of them counting,
// and `in` points at them in memory. The output goes to `to`, which has room for 32 bytes; a
// store may reach beyond what the block makes, where nothing is output.
[[gnu::target("ssse3"), gnu::always_inline]] inline Step
Block16(__m128i bytes, unsigned count, const unsigned char* in, unsigned char* to) {
    const __m128i crs = _mm_set1_epi8(0x0D);
    const unsigned keep = (1u << count) - 1;
    const BlockPlan plan = PlanBlock(HitsOf(bytes, 0x0A) & keep, HitsOf(bytes, 0x0D) & keep,
                                     HitsOf(bytes, EndOfTextByte) & keep, count);
    if (plan.careful) [[unlikely]]
        return ByteLoopStep(in, count, to);
    const unsigned low = plan.expanded & 0xFF, high = plan.expanded >> 8;
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to),
        _mm_shuffle_epi8(_mm_unpacklo_epi64(bytes, crs),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(Expand.control[low]))));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to + Expand.length[low]),
        _mm_shuffle_epi8(_mm_unpackhi_epi64(bytes, crs),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(Expand.control[high]))));
    return {plan.taken, plan.taken + Expand.length[low] + Expand.length[high] - 16u, false};
}

// The last `ahead` bytes (fewer than 16) of the reader's buffer, moved to the front of a
// vector: taken from the 16 bytes that end at the fill where the buffer holds as many, else
// copied out.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i
LoadTail(const unsigned char* in, std::size_t ahead, const TextReader& from) {
    if (from.fill < 16) {
        alignas(16) unsigned char tail[16] = {};
        std::memcpy(tail, in, ahead);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ahead - 16));
    const __m128i shift = _mm_set1_epi8(static_cast<char>(16 - ahead));
    return _mm_shuffle_epi8(
        last,
        _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), shift));
}

// The block of up to 16 bytes at `in`.
[[gnu::target("ssse3"), gnu::always_inline]] inline Step
Block16At(const unsigned char* in, std::size_t ahead, const TextReader& from, unsigned char* to) {
    if (ahead >= 16)
        return Block16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), 16, in, to);
    return Block16(LoadTail(in, ahead, from), static_cast<unsigned>(ahead), in, to);
}

// 32 bytes at `in` (AVX2), as Block16 takes them, with four shuffles; `to` has room for 64.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline Step Block32(const unsigned char* in,
                                                                       unsigned char* to) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const unsigned lf = HitsOf(bytes, 0x0A), cr = HitsOf(bytes, 0x0D);
    if ((HitsOf(bytes, EndOfTextByte) | (cr & ~(lf >> 1) & 0x7FFFFFFFu)) != 0) [[unlikely]]
        return ByteLoopStep(in, 32, to);
    // As PlanBlock has it, for a block of 32 that needs no care.
    const unsigned expanded = lf & ~(cr << 1);
    const unsigned taken = 32 - (cr >> 31);
    const __m128i crs = _mm_set1_epi8(0x0D);
    const __m128i low = _mm256_castsi256_si128(bytes);
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    auto control = [](unsigned pattern) {
        return reinterpret_cast<const __m128i*>(Expand.control[pattern & 0xFF]);
    };
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to),
        _mm_shuffle_epi8(_mm_unpacklo_epi64(low, crs), _mm_load_si128(control(expanded))));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to + 8 + __builtin_popcount(expanded & 0xFF)),
        _mm_shuffle_epi8(_mm_unpackhi_epi64(low, crs), _mm_load_si128(control(expanded >> 8))));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to + 16 + __builtin_popcount(expanded & 0xFFFF)),
        _mm_shuffle_epi8(_mm_unpacklo_epi64(high, crs), _mm_load_si128(control(expanded >> 16))));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(to + 24 + __builtin_popcount(expanded & 0xFFFFFF)),
        _mm_shuffle_epi8(_mm_unpackhi_epi64(high, crs), _mm_load_si128(control(expanded >> 24))));
    return {taken, taken + static_cast<unsigned>(__builtin_popcount(expanded)), false};
}

// Where a vector path's span stands: the reader's bytes, and the stage.
struct StagedSpan {
    const unsigned char* in;
    const unsigned char* in_end;
    unsigned char* out;     // where the next block goes
    unsigned char* full_at; // where the stage holds a buffer's worth not yet transferred
};

StagedSpan StartStaged(const TextReader& from, const TextWriter& to, unsigned char* stage) {
    CopyWaiting(stage, to.buffer, to.position, to.buffer_size);
    return {from.buffer + from.position, from.buffer + from.fill, stage + to.position,
            stage + to.buffer_size};
}

void FinishStaged(TextReader& from, TextWriter& to, const StagedSpan& span) {
    const unsigned char* front = span.full_at - to.buffer_size;
    from.position = static_cast<std::uint16_t>(span.in - from.buffer);
    to.position = static_cast<std::uint16_t>(span.out - front);
    CopyWaiting(to.buffer, front, to.position, to.buffer_size);
}

// The stage takes what a block made, and a buffer's worth of it is transferred. False once the
// span is over: at a 0x1A, or after a failed transfer (the streams' positions are then set).
[[gnu::always_inline]] inline bool TakeStep(TextReader& from, TextWriter& to, unsigned char* stage,
                                            StagedSpan& span, Step step) {
    unsigned char* out = span.out + step.made;
    if (out >= span.full_at) [[unlikely]] {
        const StageEnd end = TransferStaged(to, stage, span.full_at, out);
        if (!end.full_at) {
            StopAtFailure(from, span.in, static_cast<std::size_t>(span.full_at - span.out));
            return false;
        }
        span.full_at = end.full_at;
        out = end.out;
    }
    span.out = out;
    span.in += step.taken;
    if (step.at_end) {
        FinishStaged(from, to, span);
        return false;
    }
    return true;
}

[[gnu::target("ssse3")]] void NormalizeSsse3(TextReader& from, TextWriter& to) {
    if (!FitsStage(to))
        return NormalizePortable(from, to);
    alignas(32) unsigned char stage[StageSize];
    StagedSpan span = StartStaged(from, to, stage);
    while (span.in != span.in_end) {
        const std::size_t ahead = static_cast<std::size_t>(span.in_end - span.in);
        if (!TakeStep(from, to, stage, span, Block16At(span.in, ahead, from, span.out)))
            return;
    }
    FinishStaged(from, to, span);
}

[[gnu::target("avx2,popcnt")]] void NormalizeAvx2(TextReader& from, TextWriter& to) {
    if (!FitsStage(to))
        return NormalizePortable(from, to);
    alignas(32) unsigned char stage[StageSize];
    StagedSpan span = StartStaged(from, to, stage);
    while (span.in_end - span.in >= 32) {
        if (!TakeStep(from, to, stage, span, Block32(span.in, span.out)))
            return;
    }
    while (span.in != span.in_end) {
        const std::size_t ahead = static_cast<std::size_t>(span.in_end - span.in);
        if (!TakeStep(from, to, stage, span, Block16At(span.in, ahead, from, span.out)))
            return;
    }
    FinishStaged(from, to, span);
}

// The end of the AVX2 pass, behind its blocks of 32: whole blocks of 16, then the byte loop for
// the last few bytes. A CR that ends a block waits for the next one; one that ends the pass is
// dropped by the byte loop, as the conversion drops any CR: an LF that follows it in the next
// pass becomes CR LF there.
[[gnu::target("ssse3")]] NormalizedRun RunSsse3At(const unsigned char* in, std::size_t count,
                                                  unsigned char* out) {
    const unsigned char* const start = in;
    const unsigned char* const end = in + count;
    unsigned char* to = out;
    bool at_end = false;
    while (!at_end && end - in >= 16) {
        const Step step =
            Block16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), 16, in, to);
        in += step.taken;
        to += step.made;
        at_end = step.at_end;
    }
    while (!at_end && in != end) {
        const Step step = ByteLoopStep(in, static_cast<unsigned>(end - in), to);
        in += step.taken;
        to += step.made;
        at_end = step.at_end;
    }
    return {static_cast<std::size_t>(in - start), static_cast<std::size_t>(to - out), at_end};
}

// A block of 32 bytes of the vector pass: one bit for each of its LFs, and one for each of its
// CRs, and one for each byte that needs the byte loop's care: a 0x1A, or a CR that no LF follows
// (the byte behind the block tells for its last).
struct PassBlock {
    __m256i bytes;
    unsigned lf, cr, careful;
};

[[gnu::target("avx2"), gnu::always_inline]] inline PassBlock PassBlockAt(const unsigned char* in) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const unsigned lf = HitsOf(bytes, 0x0A), cr = HitsOf(bytes, 0x0D);
    const unsigned lf_behind = lf >> 1 | static_cast<unsigned>(in[32] == 0x0A) << 31;
    return {bytes, lf, cr, HitsOf(bytes, EndOfTextByte) | (cr & ~lf_behind)};
}

// The vector pass over text as it comes, 32 bytes at a time while 32 more are readable behind
// them. Every CR there stands right before an LF, and such a pair is stored as it is; each LF
// without a CR before it is expanded by storing the rest of the block again one byte further on,
// behind the CR that goes before it. Lines are seldom shorter than 16 bytes, so a block seldom
// has more than two such LFs: two of those stores are made whether or not the LFs are there (a
// missing one stores where the next block's output goes), so that their number decides no branch.
//
// Each block is taken whole, even with a CR as its last byte when an LF follows: the pair then
// straddles two blocks, and `pair_open` tells the next block that its first LF has its CR. So
// where the next block starts never waits for what this one holds, and one block's loads need
// not wait for the last one's. A block with a 0x1A or a CR that no LF follows goes by Block32.
[[gnu::target("avx2,popcnt")]] NormalizedRun RunAvx2(const TextReader& from, std::size_t count,
                                                     unsigned char* out) {
    const unsigned char* const start = from.buffer + from.position;
    const unsigned char* in = start;
    const unsigned char* const end = in + count;
    unsigned char* to = out;
    unsigned pair_open = 0;
    auto result = [&](bool at_end) {
        return NormalizedRun{static_cast<std::size_t>(in - start),
                             static_cast<std::size_t>(to - out), at_end};
    };
    // Text that is CR LF already goes by the copy loop, at half the instructions a block: each
    // block whose every CR has its LF and whose every LF its CR is stored as it is. The first
    // block that is not sends the rest of the pass to the loop below, so that LF text pays one
    // block's test for each pass.
    while (end - in >= 64) {
        const PassBlock block = PassBlockAt(in);
        if ((block.careful | (block.lf & ~(block.cr << 1 | pair_open))) != 0)
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), block.bytes);
        pair_open = block.cr >> 31;
        in += 32;
        to += 32;
    }
    while (end - in >= 64) {
        const auto [bytes, lf, cr, careful] = PassBlockAt(in);
        if (careful != 0) [[unlikely]] {
            if (pair_open != 0) {
                *to++ = *in++; // the LF whose CR the last block stored
                pair_open = 0;
                continue;
            }
            const Step step = Block32(in, to);
            in += step.taken;
            to += step.made;
            if (step.at_end)
                return result(true);
            continue;
        }
        const unsigned expanded = lf & ~(cr << 1 | pair_open);
        pair_open = cr >> 31;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bytes);
        const unsigned shift = static_cast<unsigned>(__builtin_popcount(expanded));
        if (shift > 2) [[unlikely]] {
            unsigned moved = 0;
            for (unsigned left = expanded; left != 0; left &= left - 1, ++moved) {
                const unsigned at = static_cast<unsigned>(__builtin_ctz(left));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + moved + 1),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at)));
                to[at + moved] = LineEnd[0];
            }
        } else {
            // Where the first and the second LF stand, or 32 where there is none.
            constexpr unsigned long long None = 1ull << 32;
            const unsigned first = static_cast<unsigned>(__builtin_ctzll(expanded | None));
            const unsigned second =
                static_cast<unsigned>(__builtin_ctzll((expanded & (expanded - 1)) | None));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + first + 1),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + first)));
            to[first] = LineEnd[0];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + second + 2),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + second)));
            to[second + 1] = LineEnd[0];
        }
        in += 32;
        to += 32 + shift;
    }
    if (pair_open != 0)
        *to++ = *in++;
    while (end - in >= 32) {
        const Step step = Block32(in, to);
        in += step.taken;
        to += step.made;
        if (step.at_end)
            return result(true);
    }
    const NormalizedRun rest = RunSsse3At(in, static_cast<std::size_t>(end - in), to);
    return {static_cast<std::size_t>(in - start) + rest.taken,
            static_cast<std::size_t>(to - out) + rest.made, rest.at_end};
}

// One bit for each byte of two vectors of 32 compare results, the first vector's in the low half.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned long long MaskOfPair(__m256i first,
                                                                                 __m256i second) {
    return static_cast<unsigned>(_mm256_movemask_epi8(first)) |
           static_cast<unsigned long long>(static_cast<unsigned>(_mm256_movemask_epi8(second)))
               << 32;
}

// 0xFF for each of the 32 bytes at `at` that is `stops` or 0x1A.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i StopsIn(const unsigned char* at,
                                                                   __m256i stops) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(_mm256_cmpeq_epi8(block, stops),
                           _mm256_cmpeq_epi8(block, _mm256_set1_epi8(EndOfTextByte)));
}

// The skip looks for two bytes, the stop and 0x1A. Where the stop byte allows it, one shuffle and
// one compare find both: a byte below 0x80 looks up by its low four bits a table that holds the
// stop and 0x1A at their places and 0x80 elsewhere, which no such byte equals, and a byte of 0x80
// or above looks up 0, which it does not equal either. That takes a third fewer instructions per
// byte than a compare for each; the stop may not be 0x80 or above, nor share 0x1A's low bits.
bool StopLooksUp(unsigned char stop) {
    return stop == EndOfTextByte || (stop < 0x80 && (stop & 0x0F) != (EndOfTextByte & 0x0F));
}

[[gnu::target("avx2")]] __m256i StopTable(unsigned char stop) {
    alignas(16) unsigned char table[16];
    std::memset(table, 0x80, sizeof table);
    table[stop & 0x0F] = stop;
    table[EndOfTextByte & 0x0F] = EndOfTextByte;
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// 0xFF for each of the 32 bytes at `at` that is the stop or 0x1A (see StopLooksUp).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LookedUpIn(const unsigned char* at,
                                                                      __m256i table) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // Kept in a register: folded into both instructions that use it, the load is made twice,
    // and the loads are what limits the loop.
    asm("" : "+x"(block));
    return _mm256_cmpeq_epi8(block, _mm256_shuffle_epi8(table, block));
}

[[gnu::target("avx2")]] void SkipAvx2(TextReader& stream, unsigned char stop) {
    const unsigned char* bytes = stream.buffer;
    std::size_t position = stream.position;
    const std::size_t fill = stream.fill;
    if (StopLooksUp(stop)) {
        const __m256i table = StopTable(stop);
        while (fill - position >= 128) {
            const unsigned char* at = bytes + position;
            __m256i first = LookedUpIn(at, table), second = LookedUpIn(at + 32, table),
                    third = LookedUpIn(at + 64, table), fourth = LookedUpIn(at + 96, table);
            __m256i any =
                _mm256_or_si256(_mm256_or_si256(first, second), _mm256_or_si256(third, fourth));
            if (_mm256_movemask_epi8(any) == 0) {
                position += 128;
                continue;
            }
            unsigned long long mask = MaskOfPair(first, second);
            if (mask == 0) {
                mask = MaskOfPair(third, fourth);
                position += 64;
            }
            stream.position = static_cast<std::uint16_t>(position + LowestSet(mask));
            return;
        }
    }
    const __m256i stops = _mm256_set1_epi8(static_cast<char>(stop));
    while (fill - position >= 64) {
        __m256i first = StopsIn(bytes + position, stops),
                second = StopsIn(bytes + position + 32, stops);
        __m256i either = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(either, either)) {
            position += 64;
            continue;
        }
        stream.position =
            static_cast<std::uint16_t>(position + LowestSet(MaskOfPair(first, second)));
        return;
    }
    if (fill - position >= 32) {
        if (unsigned mask =
                static_cast<unsigned>(_mm256_movemask_epi8(StopsIn(bytes + position, stops)))) {
            stream.position = static_cast<std::uint16_t>(position + LowestSet(mask));
            return;
        }
        position += 32;
    }
    if (position < fill && fill >= 32) {
        // The rest, searched as the tail of the last 32 bytes of the buffer.
        std::size_t count = fill - position;
        unsigned mask =
            static_cast<unsigned>(_mm256_movemask_epi8(StopsIn(bytes + fill - 32, stops))) >>
            (32 - count);
        stream.position =
            static_cast<std::uint16_t>(position + (mask != 0 ? LowestSet(mask) : count));
        return;
    }
    stream.position = static_cast<std::uint16_t>(position);
    SkipPortable(stream, stop);
}

#endif // TOOLS_SPAN_PATHS_X86

using NormalizeRoutine = void (*)(TextReader&, TextWriter&);
using SkipRoutine = void (*)(TextReader&, unsigned char);
using RunRoutine = NormalizedRun (*)(const TextReader&, std::size_t, unsigned char*);

struct SpanRoutines {
    NormalizeRoutine normalize;
    SkipRoutine skip;
    RunRoutine run;
};

SpanRoutines WidestRoutines() {
#if defined(TOOLS_SPAN_PATHS_X86)
    if (CpuHas(CpuFeature::Avx2) && CpuHas(CpuFeature::Popcnt))
        return {NormalizeAvx2, SkipAvx2, RunAvx2};
    if (CpuHas(CpuFeature::Ssse3))
        // A pass of whole blocks gains nothing from SSSE3's shuffles: the portable pass, which
        // copies plain windows whole, takes half the time.
        return {NormalizeSsse3, SkipPortable, RunPortable};
#endif
    return {NormalizePortable, SkipPortable, RunPortable};
}

void NormalizeFirst(TextReader& from, TextWriter& to);
void SkipFirst(TextReader& stream, unsigned char stop);
NormalizedRun RunFirst(const TextReader& from, std::size_t count, unsigned char* out);

// The paths are chosen at the first call, from what the processor offers.
SpanRoutines Routines = {NormalizeFirst, SkipFirst, RunFirst};

void NormalizeFirst(TextReader& from, TextWriter& to) {
    Routines = WidestRoutines();
    Routines.normalize(from, to);
}

void SkipFirst(TextReader& stream, unsigned char stop) {
    Routines = WidestRoutines();
    Routines.skip(stream, stop);
}

NormalizedRun RunFirst(const TextReader& from, std::size_t count, unsigned char* out) {
    Routines = WidestRoutines();
    return Routines.run(from, count, out);
}

} // namespace

void PutNormalizedSpan(TextReader& from, TextWriter& to) {
    if (!to.fast_writing || PendingError != 0)
        return;
    Routines.normalize(from, to);
}

void SkipToByte(TextReader& stream, unsigned char stop) {
    if (PendingError != 0)
        return;
    Routines.skip(stream, stop);
}

NormalizedRun NormalizeRun(const TextReader& from, std::size_t count, unsigned char* out) {
    return Routines.run(from, count, out);
}

// SPDX-License-Identifier: BSD-2-Clause
// Every instruction-set path of the span operations against the byte loop that they stand in
// for: the same output, the same host calls in the same order, and after a failed write the same
// failure and the same reader position.
//
// The span operations take the widest path the processor offers, as the C library reports it.
// Its tunables take features away for a process, so each narrower path is checked in a child
// process started with the wider features masked.

#include "converter_model.h"
#include "normalizing_copy.h"
#include "recording_host.h"
#include "scratch_directory.h"
#include "stream_spans.h"
#include "text_stream.h"
#include "transfer_sizes.h"
#include "vornak_routines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The processors' paths, widest first: the masks that leave each of them the widest one. The
// span operations read the features from the C library only in builds that can include its
// header (stream_spans.cpp); elsewhere only the widest path is checked here.
struct PathChoice {
    const char* label;
    const char* masked; // the C library's tunables for the child; nullptr: this process
    bool without_ssse3;
};
constexpr PathChoice PathChoices[] = {
    {"widest path", nullptr, false},
    {"SSSE3 path", "glibc.cpu.hwcaps=-AVX2", false},
    {"portable path", "glibc.cpu.hwcaps=-AVX2,-SSSE3", true},
};

#if defined(__x86_64__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
constexpr bool TunablesChooseThePath = true;
// The child's C library no longer reports what the choice masked.
void ExpectMasked(const PathChoice& choice) {
    EXPECT_FALSE(CPU_FEATURE_ACTIVE(AVX2));
    if (choice.without_ssse3) {
        EXPECT_FALSE(CPU_FEATURE_ACTIVE(SSSE3));
    }
}
#else
constexpr bool TunablesChooseThePath = false;
void ExpectMasked(const PathChoice&) {}
#endif

// Runs the checks in this process, then in a child process for every narrower path: the child is
// this test program again, started afresh so that the C library reads the tunables, with the
// checks as its death-test statement.
void ForEveryPath(const std::function<void()>& checks) {
    if (TunablesChooseThePath) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const PathChoice& choice : PathChoices) {
            if (!choice.masked)
                continue;
            SCOPED_TRACE(choice.label);
            setenv("GLIBC_TUNABLES", choice.masked, 1);
            EXPECT_EXIT(
                {
                    ExpectMasked(choice);
                    TakePendingError();
                    checks();
                    std::_Exit(testing::Test::HasFailure() ? 1 : 0);
                },
                testing::ExitedWithCode(0), "");
            unsetenv("GLIBC_TUNABLES");
        }
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    SCOPED_TRACE(PathChoices[0].label);
    TakePendingError();
    checks();
    TakePendingError();
}

struct Outcome {
    std::string output;
    std::vector<std::pair<HostCall, std::size_t>> calls;
    int error = 0;
    std::uint16_t reader_position = 0;
    bool operator==(const Outcome&) const = default;
};

// The converter's own loop over the file, moving its bytes by `path`; `fault` (an occurrence
// from 1) makes that call fail, and the loop then stops at the converter's check.
Outcome Convert(const std::string& input, const std::string& output, std::uint16_t reader_size,
                std::uint16_t writer_size, ConversionPath path, InjectedFault fault) {
    RecordingHost host;
    if (fault.occurrence > 0)
        host.Inject(fault);
    const NormalizedCopy copy = CopyNormalized(input, output, reader_size, writer_size, path);
    Outcome outcome;
    outcome.error = copy.loop_error;
    outcome.reader_position = copy.reader_position;
    // The copy closes the writer after a failure too, which writes out the bytes it still holds:
    // they must be the same bytes as well.
    for (const RecordedCall& call : host.calls())
        if (call.call == HostCall::Read || call.call == HostCall::Write)
            outcome.calls.emplace_back(call.call, call.size);
    outcome.output = ReadFile(output);
    return outcome;
}

// Pieces that put each kind of block the paths tell apart at every offset: plain spans, LFs alone
// and in a row, CR LF, lone CRs, CR CR LF, LF CR, then a 0x1A that ends the text.
std::string MixedText() {
    std::string text;
    std::uint32_t state = 12345;
    const char* pieces[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\r", "\n\n\n"};
    for (int i = 0; i < 160; ++i) {
        state = state * 1103515245 + 12345;
        text.append(state >> 16 & 63, static_cast<char>('a' + i % 26));
        text += pieces[(state >> 8) % 6];
    }
    return text + "tail\x1A" + "beyond the end\n";
}

// Plain spans shorter and longer than the paths' widths of 16 and 32, each ended by LF, CR LF and
// a lone CR.
std::string SpanLengthsText() {
    std::string text;
    for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 97, 130})
        for (const char* end : {"\n", "\r\n", "\r"})
            text += std::string(length, static_cast<char>('a' + length % 26)) + end;
    return text + "tail\x1A" + "after the end of the text\n";
}

struct BufferPair {
    std::uint16_t reader, writer;
    int failing_write;
};

// Reader sizes around the vector widths against writer sizes around the stage's limits, with no
// failure, a failure of the first write and of a later one.
std::vector<BufferPair> WidthsAndStageLimits() {
    std::vector<BufferPair> pairs;
    for (std::uint16_t reader : {1, 15, 16, 31, 32, 33, 127, 128, 200})
        for (std::uint16_t writer : {1, 63, 64, 65, 128, 200, 256})
            for (int failing_write : {0, 1, 7})
                pairs.push_back({reader, writer, failing_write});
    return pairs;
}

// Every size from 1 to 200 of each buffer, against the same size, the stream's own 128 and the
// mirrored size of the other.
std::vector<BufferPair> EverySize() {
    std::vector<BufferPair> pairs;
    for (std::uint16_t size = 1; size <= 200; ++size) {
        const auto mirrored = static_cast<std::uint16_t>(201 - size);
        pairs.push_back({size, size, 0});
        pairs.push_back({size, 128, 0});
        pairs.push_back({128, size, 0});
        pairs.push_back({size, mirrored, 0});
    }
    return pairs;
}

TEST(SpanPaths, NormalizedSpansMoveWhatTheByteLoopMoves) {
    const struct {
        const char* label;
        std::string text;
        std::vector<BufferPair> pairs;
    } sweeps[] = {
        {"mixed line ends", MixedText(), WidthsAndStageLimits()},
        {"span lengths", SpanLengthsText(), EverySize()},
    };
    ForEveryPath([&] {
        ScratchDirectory scratch;
        const std::string input = scratch / "input", output = scratch / "output";
        for (const auto& sweep : sweeps) {
            SCOPED_TRACE(sweep.label);
            WriteFile(input, sweep.text);
            int mismatches = 0;
            for (const BufferPair& pair : sweep.pairs) {
                const InjectedFault fault{HostCall::Write, pair.failing_write, EIO};
                const Outcome byte_loop = Convert(input, output, pair.reader, pair.writer,
                                                  ConversionPath::ByteLoop, fault);
                const Outcome spans =
                    Convert(input, output, pair.reader, pair.writer, ConversionPath::Spans, fault);
                if (spans == byte_loop)
                    continue;
                ADD_FAILURE() << "reader " << pair.reader << ", writer " << pair.writer
                              << ", failing write " << pair.failing_write << ": the spans wrote "
                              << spans.output.size() << " bytes in " << spans.calls.size()
                              << " calls, stopping at " << spans.reader_position << " with failure "
                              << spans.error << "; the byte loop " << byte_loop.output.size()
                              << " in " << byte_loop.calls.size() << ", at "
                              << byte_loop.reader_position << " with " << byte_loop.error;
                if (++mismatches == 5)
                    break;
            }
            // And both are the conversion.
            EXPECT_EQ(Convert(input, output, 200, 200, ConversionPath::Spans, {}).output,
                      ConvertedText(sweep.text));
        }
    });
}

// Text over several of the block path's reads (ReadBlockSize), with each edge it falls back at
// placed on a block's end: a CR LF split by it, a lone CR before it, and texts ended by a 0x1A
// right before a block's end, at the start of the next, further in and not at all.
std::vector<std::pair<std::string, std::string>> BlockTexts() {
    constexpr std::size_t Block = ReadBlockSize;
    std::string body = MixedText();
    body.resize(body.find('\x1A'));
    std::string text;
    while (text.size() < 3 * Block + 5000)
        text += body;
    text[Block - 1] = '\r';
    text[Block] = '\n';
    text[2 * Block - 1] = '\r';
    text[2 * Block] = 'x';
    std::vector<std::pair<std::string, std::string>> texts = {{"no end marker", text}};
    for (std::size_t end : {Block - 1, Block, 2 * Block + 100, std::size_t{1}, std::size_t{0}}) {
        std::string ended = text;
        ended[end] = '\x1A';
        texts.emplace_back("end marker at " + std::to_string(end), ended);
    }
    // A CR LF pair at every offset, each followed by a lone CR: a pair split between two of the
    // vector pass's blocks, where the second needs the byte loop.
    std::string pairs;
    while (pairs.size() < 2 * Block)
        pairs += std::string(31, 'a') + "\r\n" + "\r" + std::string(32, 'b') + "\n";
    texts.emplace_back("CR LF pairs before lone CRs", pairs);
    return texts;
}

// The block path against the byte loop on a reader of the block's size, which reads what it
// reads: the same output, failure and reads, whatever read fails; and for a failing write of
// the block path, what the byte loop leaves when its write that starts at the same byte fails.
TEST(SpanPaths, BlockPathLeavesWhatTheByteLoopLeaves) {
    ForEveryPath([] {
        ScratchDirectory scratch;
        const std::string input = scratch / "input", output = scratch / "output";
        auto reads = [](const Outcome& outcome) {
            std::vector<std::pair<HostCall, std::size_t>> calls;
            for (const auto& call : outcome.calls)
                if (call.first == HostCall::Read)
                    calls.push_back(call);
            return calls;
        };
        for (const auto& [label, text] : BlockTexts()) {
            SCOPED_TRACE(label);
            WriteFile(input, text);
            for (std::uint16_t writer : {64, 100, 128, 256}) {
                SCOPED_TRACE("writer " + std::to_string(writer));
                const Outcome clean =
                    Convert(input, output, 16, writer, ConversionPath::Blocks, {});
                EXPECT_EQ(clean.output, ConvertedText(text));
                for (int failing = 1; failing <= 6; ++failing) {
                    SCOPED_TRACE("failing read " + std::to_string(failing));
                    const InjectedFault fault{HostCall::Read, failing, EIO};
                    const Outcome blocks =
                        Convert(input, output, 16, writer, ConversionPath::Blocks, fault);
                    const Outcome byte_loop = Convert(input, output, MostCopyReaderBuffer, writer,
                                                      ConversionPath::ByteLoop, fault);
                    EXPECT_EQ(blocks.output, byte_loop.output);
                    EXPECT_EQ(blocks.error, byte_loop.error);
                    EXPECT_EQ(reads(blocks), reads(byte_loop));
                }
                std::size_t handed = 0;
                int failing = 0;
                for (const auto& [call, size] : clean.calls) {
                    if (call != HostCall::Write)
                        continue;
                    SCOPED_TRACE("failing write " + std::to_string(++failing));
                    ASSERT_EQ(handed % writer, 0u);
                    const Outcome blocks =
                        Convert(input, output, 16, writer, ConversionPath::Blocks,
                                {HostCall::Write, failing, EIO});
                    const Outcome byte_loop = Convert(
                        input, output, MostCopyReaderBuffer, writer, ConversionPath::ByteLoop,
                        {HostCall::Write, static_cast<int>(handed / writer) + 1, EIO});
                    EXPECT_EQ(blocks.output, byte_loop.output);
                    EXPECT_EQ(blocks.error, byte_loop.error);
                    handed += size;
                }
            }
        }
    });
}

TEST(SpanPaths, SkipStopsWhereTheByteLoopStops) {
    ForEveryPath([] {
        // Between the letters, bytes that share the low bits of '@' or of 0x1A, or have the
        // high bit: none of them may stop the skip.
        constexpr unsigned char Near[] = {'x', 0x00, 0x10, 0x50, 0xC0, 0x0A, 0x2A, 0x9A, 0xFF};
        unsigned char area[300];
        for (std::size_t i = 0; i < sizeof area; ++i)
            area[i] = static_cast<unsigned char>(i % 7 == 0 ? 'a' + i % 26 : Near[i % 9]);
        for (std::size_t stop_at : {0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 150, 200, 299, 300}) {
            for (unsigned char stop : {static_cast<unsigned char>('@'), EndOfTextByte}) {
                for (std::size_t start : {0, 1, 17}) {
                    if (start > stop_at)
                        continue;
                    const unsigned char kept = stop_at < sizeof area ? area[stop_at] : 0;
                    if (stop_at < sizeof area)
                        area[stop_at] = stop;
                    TextReader reader{};
                    BindName(reader, "unused");
                    SetBuffer(reader, area, sizeof area);
                    reader.state = StreamState::Reading;
                    reader.position = static_cast<std::uint16_t>(start);
                    reader.fill = sizeof area;
                    SkipToByte(reader, '@');
                    EXPECT_EQ(reader.position, stop_at) << "start " << start;
                    if (stop_at < sizeof area)
                        area[stop_at] = kept;
                }
            }
        }
    });
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
// Every instruction-set path of the run operations against the byte loop that they stand in for:
// the same output, the same host calls in the same order, and after a failed write the same
// failure and the same reader position.

#include "recording_host.h"
#include "run_paths.h"
#include "scratch_directory.h"
#include "stream_runs.h"
#include "text_stream.h"
#include "vornak_routines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr RunPath Paths[] = {RunPath::Portable, RunPath::Ssse3, RunPath::Avx2};

// Pieces that put each kind of block the paths tell apart at every offset: plain runs, LFs alone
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

struct Outcome {
    std::string output;
    std::vector<std::pair<HostCall, std::size_t>> calls;
    int error = 0;
    std::uint16_t reader_position = 0;
    bool operator==(const Outcome&) const = default;
};

// The loop's checks end the run; here the first that fails stops the loop instead, with its
// failure still pending, so that both loops can be compared where the run would have ended.
struct LoopStopped {};
[[noreturn]] void StopLoop(ErrorNumber, std::source_location) {
    throw LoopStopped{};
}

// The converter's loop over the file, with or without the runs; `failing_write` (from 1) makes
// that write fail, and the loop then stops at the converter's check.
Outcome Convert(const ScratchDirectory& scratch, std::uint16_t reader_size,
                std::uint16_t writer_size, bool runs, int failing_write) {
    static unsigned char reader_area[256], writer_area[256];
    RecordingHost host;
    if (failing_write > 0)
        host.Inject({HostCall::Write, failing_write, EIO});
    TextReader reader{};
    TextWriter writer{};
    BindName(reader, scratch / "input");
    BindName(writer, scratch / "output");
    SetBuffer(reader, reader_area, reader_size);
    SetBuffer(writer, writer_area, writer_size);
    OpenForReading(reader);
    OpenForWriting(writer);
    RunEnd.abort = StopLoop;
    try {
        ConvertText(reader, writer, runs);
    } catch (const LoopStopped&) {
    }
    RunEnd = {};
    Outcome outcome;
    outcome.error = TakePendingError();
    outcome.reader_position = reader.position;
    // After a failure the writer is closed too, which writes out the bytes it still holds: they
    // must be the same bytes as well.
    CloseStream(reader);
    CloseStream(writer);
    TakePendingError();
    for (const RecordedCall& call : host.calls())
        if (call.call == HostCall::Read || call.call == HostCall::Write)
            outcome.calls.emplace_back(call.call, call.size);
    outcome.output = ReadFile(scratch / "output");
    return outcome;
}

class RunPaths : public ::testing::Test {
  protected:
    void SetUp() override { TakePendingError(); }
    void TearDown() override {
        TakePendingError();
        UseRunPath(RunPath::Avx2); // the widest available again, as at the start
    }
    ScratchDirectory scratch;
};

TEST_F(RunPaths, NormalizedRunsMoveWhatTheByteLoopMoves) {
    WriteFile(scratch / "input", MixedText());
    const std::uint16_t reader_sizes[] = {1, 15, 16, 31, 32, 33, 127, 128, 200};
    const std::uint16_t writer_sizes[] = {1, 63, 64, 65, 128, 200, 256};
    for (std::uint16_t reader_size : reader_sizes) {
        for (std::uint16_t writer_size : writer_sizes) {
            for (int failing_write : {0, 1, 7}) {
                const Outcome byte_loop =
                    Convert(scratch, reader_size, writer_size, false, failing_write);
                for (RunPath path : Paths) {
                    if (!RunPathAvailable(path))
                        continue;
                    UseRunPath(path);
                    EXPECT_EQ(Convert(scratch, reader_size, writer_size, true, failing_write),
                              byte_loop)
                        << "path " << static_cast<int>(path) << ", reader " << reader_size
                        << ", writer " << writer_size << ", failing write " << failing_write;
                }
            }
        }
    }
}

TEST_F(RunPaths, SkipStopsWhereTheByteLoopStops) {
    unsigned char area[300];
    for (std::size_t i = 0; i < sizeof area; ++i)
        area[i] = static_cast<unsigned char>(i % 7 == 0 ? 'a' + i % 26 : 'x');
    for (std::size_t stop_at : {0, 1, 31, 32, 33, 63, 64, 65, 150, 299, 300}) {
        for (unsigned char stop : {static_cast<unsigned char>('@'), EndOfTextByte}) {
            for (std::size_t start : {0, 1, 17}) {
                if (start > stop_at)
                    continue;
                if (stop_at < sizeof area)
                    area[stop_at] = stop;
                for (RunPath path : Paths) {
                    if (!RunPathAvailable(path))
                        continue;
                    UseRunPath(path);
                    TextReader reader{};
                    BindName(reader, "unused");
                    SetBuffer(reader, area, sizeof area);
                    reader.state = StreamState::Reading;
                    reader.position = static_cast<std::uint16_t>(start);
                    reader.fill = sizeof area;
                    SkipToByte(reader, '@');
                    EXPECT_EQ(reader.position, stop_at)
                        << "path " << static_cast<int>(path) << ", start " << start;
                }
                if (stop_at < sizeof area)
                    area[stop_at] = 'x';
            }
        }
    }
}

} // namespace

// SPDX-License-Identifier: BSD-2-Clause
#include "normalizing_copy.h"

#include "failure_record.h"
#include "run_end.h"
#include "text_stream.h"
#include "vornak_routines.h"

#include <source_location>

namespace {

// Runs ConvertText over two streams and turns its way of ending the run into an exception caught
// here. RunEnd.abort is replaced only around the loop and put back before the streams are closed.
struct LoopStopped {};

[[noreturn]] void StopLoop(ErrorNumber, std::source_location) {
    throw LoopStopped{};
}

// Static and shared by every call, so only one copy may run at a time, and the sizes passed must
// not exceed these.
unsigned char ReaderArea[MostCopyReaderBuffer], WriterArea[MostCopyWriterBuffer];

} // namespace

NormalizedCopy CopyNormalized(const std::string& input, const std::string& output,
                              std::uint16_t reader_size, std::uint16_t writer_size,
                              ConversionPath path) {
    TextReader reader{};
    TextWriter writer{};
    BindName(reader, input);
    BindName(writer, output);
    SetBuffer(reader, ReaderArea, reader_size);
    SetBuffer(writer, WriterArea, writer_size);
    OpenForReading(reader);
    OpenForWriting(writer);
    const RunEndHandlers before = RunEnd;
    RunEnd.abort = StopLoop;
    try {
        ConvertText(reader, writer, path);
    } catch (const LoopStopped&) {
    }
    RunEnd = before;
    NormalizedCopy copy;
    // Taken before the streams are closed, so that a failure of the loop and one of closing stay
    // apart.
    copy.loop_error = TakePendingError();
    copy.reader_position = reader.position;
    CloseStream(reader);
    CloseStream(writer);
    copy.close_error = TakePendingError();
    return copy;
}

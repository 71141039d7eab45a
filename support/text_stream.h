// Buffered byte streams with the end-of-text rule.
//
// A TextReader and a TextWriter are the two roles of one stream record; the operation that
// opens a stream gives it its role. Streams are program-wide variables, zero (Unbound) at start.
// The per-byte operations are inline: their common case touches only the buffer, and the rare
// cases (refill, transfer, failures, wrong state) go out of line.
#pragma once

#include "host.h"
#include "name_text.h"
#include "run_control.h"

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

enum class StreamState : std::uint8_t { Unbound, Closed, Reading, Writing };
using enum StreamState;

// Which driver serves the stream: the bound file, or the console (for ConsoleOut and the
// standard input stream).
enum class StreamDriver : std::uint8_t { None, File, Console };

inline constexpr std::size_t DefaultBufferSize = 128;
inline constexpr unsigned char EndOfTextByte = 0x1A;
inline constexpr unsigned char LineEnd[2] = {0x0D, 0x0A};

struct TextStream {
    NameText BoundName;
    host::Handle handle;
    StreamState state;
    StreamDriver driver;
    bool device;       // a writer on a character device: passes its bytes on after every write
    bool fast_writing; // Writing to a disk file: bytes may be stored without further checks
    unsigned char* buffer;
    std::uint16_t buffer_size;
    std::uint16_t position; // reader: next unread byte; writer: bytes waiting
    std::uint16_t fill;     // reader: bytes the last refill placed
    unsigned char own_buffer[DefaultBufferSize];
};

using TextReader = TextStream;
using TextWriter = TextStream;

inline TextStream StandardInput;
inline TextStream ConsoleOut;

void BindName(TextStream& stream, std::string_view name);
void SetBuffer(TextStream& stream, unsigned char* area, std::uint16_t size);
void OpenForReading(TextStream& stream);
void OpenForWriting(TextStream& stream);
void CloseStream(TextStream& stream);
// Writes out what the writer holds and makes its file's data durable; a failure is recorded like a
// write's.
void SyncStream(TextWriter& stream);

// Physical end of the input: no byte is left, even after asking the file for more. Unlike
// AtEndOfText, a 0x1A byte in the data is not the end here.
bool AtPhysicalEnd(TextReader& stream);

// Fast paths over runs of bytes that need no per-byte decision. Each moves exactly the bytes that
// the byte loop would have moved, with the same transfers at the same points and the same end
// decision afterwards; both stop at the first byte that needs the loop, or at the end of the
// reader's buffer, and do nothing while a failure is pending.
//
// PutNormalizedRun: moves the bytes ahead in the reader's buffer, up to the first 0x1A, through
// the normalizing write into a disk writer. Used between the steps of the normalizing copy loop:
// each byte it moves is one the loop would have read, written and then found not at the end.
void PutNormalizedRun(TextReader& from, TextWriter& to);
// SkipToByte: consumes the bytes ahead in the reader's buffer that are neither `stop` nor 0x1A.
void SkipToByte(TextReader& stream, unsigned char stop);

// Out-of-line halves of the inline operations.
unsigned char ReadCharSlow(TextReader& stream);
bool AtEndOfTextSlow(TextReader& stream);
void StoreSlow(TextWriter& stream, unsigned char byte);
void FinishWrite(TextWriter& stream);

inline unsigned char ReadChar(TextReader& stream) {
    if (stream.position < stream.fill && PendingError == 0) [[likely]]
        return stream.buffer[stream.position++];
    return ReadCharSlow(stream);
}

inline bool AtEndOfText(TextReader& stream) {
    if (stream.position < stream.fill && PendingError == 0) [[likely]]
        return stream.buffer[stream.position] == EndOfTextByte;
    return AtEndOfTextSlow(stream);
}

// Stores one byte; transfers when the buffer becomes full. No end-of-operation pass-on.
inline void StoreByte(TextWriter& stream, unsigned char byte) {
    if (stream.fast_writing && stream.position + 1u < stream.buffer_size && PendingError == 0)
        [[likely]] {
        stream.buffer[stream.position++] = byte;
        return;
    }
    StoreSlow(stream, byte);
}

inline void PutChar(TextWriter& stream, unsigned char byte) {
    StoreByte(stream, byte);
    if (!stream.fast_writing) [[unlikely]]
        FinishWrite(stream);
}

inline void PutLineEnd(TextWriter& stream) {
    StoreByte(stream, LineEnd[0]);
    StoreByte(stream, LineEnd[1]);
    if (!stream.fast_writing) [[unlikely]]
        FinishWrite(stream);
}

void PutText(TextWriter& stream, std::string_view text);

// The line-end normalizing write: LF becomes CR LF, CR is dropped, any other byte is written.
inline void PutNormalized(TextWriter& stream, unsigned char byte,
                          std::source_location where = std::source_location::current()) {
    if (byte == 0x0A) {
        PutLineEnd(stream);
        CheckPendingError(where);
    } else if (byte != 0x0D) {
        PutChar(stream, byte);
        CheckPendingError(where);
    }
}

// SPDX-License-Identifier: BSD-2-Clause
// Buffered byte streams with the end-of-text rule.
//
// A TextReader and a TextWriter are the two roles of one stream record; the operation that
// opens a stream gives it its role. Streams are program-wide variables, zero (Unbound) at start.
// The per-byte operations are inline: their common case touches only the buffer, and the rare
// cases (refill, transfer, failures, wrong state) go out of line.
//
// Words used throughout:
//   transfer   one exchange between a stream's buffer and its driver: a reader's refill, or a
//              writer handing all its waiting bytes to the host (or the console) at once.
//   write out  the host's block cache hands gathered bytes to the file (host/block_cache.h).
//   sync       the file's data is made durable.
//
// Failures. Each operation says what it does while a failure is pending: "silent" operations do
// nothing then (a reader answers the end of text); the others (binding, opening, closing) act
// anyway, and a failure of their own overwrites the pending number: the failure last met is the
// one the next check reports.
#pragma once

#include "failure_record.h"
#include "host.h"
#include "name_text.h"
#include "transfer_sizes.h"

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

enum class StreamState : std::uint8_t { Unbound, Closed, Reading, Writing };

// Which driver serves the stream: the bound file, or the console (for ConsoleOut and the
// standard input stream).
enum class StreamDriver : std::uint8_t { None, File, Console };

inline constexpr unsigned char EndOfTextByte = 0x1A;
inline constexpr unsigned char LineEnd[2] = {0x0D, 0x0A};

// The name comes last: what a run touches of a stream (its fields, its own buffer, a short name)
// then lies together, mostly on one page.
struct TextStream {
    host::Handle handle;
    StreamState state;
    StreamDriver driver;
    bool device;       // a writer on a character device: transfers at the end of every write
    bool fast_writing; // Writing to a disk file: bytes may be stored without further checks
    unsigned char* buffer;
    std::uint16_t buffer_size;
    std::uint16_t position;                     // reader: next unread byte; writer: bytes waiting
    std::uint16_t fill;                         // reader: bytes the last refill placed
    unsigned char own_buffer[StreamBufferSize]; // transfer_sizes.h
    NameText BoundName;
};

using TextReader = TextStream;
using TextWriter = TextStream;

inline TextStream StandardInput;
inline TextStream ConsoleOut;

// Binds a stream that is not open to a name (empty: the standard handles) and gives it its own
// buffer. Binding an open stream would drop its waiting bytes and leave its handle open. Acts
// whatever is pending.
void BindName(TextStream& stream, std::string_view name);
// Binds a stream that is not open to the console; for the run's start.
void BindConsole(TextStream& stream);
// Gives a bound stream that is not open another buffer; after BindName, which resets it, and
// before the open. A size of 0 keeps the stream's own buffer. Acts whatever is pending.
void SetBuffer(TextStream& stream, unsigned char* area, std::uint16_t size);
// Opening closes an open stream first, then opens the bound name. Acts whatever is pending and
// records its own failure over it.
void OpenForReading(TextStream& stream);
void OpenForWriting(TextStream& stream);
// A writer transfers its waiting bytes first. Acts whatever is pending; a failure of the close
// itself replaces one that its transfer recorded.
void CloseStream(TextStream& stream);
// Transfers what the writer holds and syncs its file; a failure is recorded like a write's.
// Silent.
void SyncStream(TextWriter& stream);

// Physical end of the input: no byte is left, even after asking the file for more. Unlike
// AtEndOfText, a 0x1A byte in the data is not the end here. Silent, answering true.
bool AtPhysicalEnd(TextReader& stream);

// Out-of-line halves of the inline operations.
unsigned char ReadCharSlow(TextReader& stream);
int PeekCharSlow(TextReader& stream);
bool AtEndOfTextSlow(TextReader& stream);
void StoreSlow(TextWriter& stream, unsigned char byte);
void FinishWrite(TextWriter& stream);
// The writer transfer: hands every waiting byte on and empties the buffer, whatever happens.
void Transfer(TextWriter& stream);
// A disk writer's transfer of bytes held elsewhere: hands `count` bytes at `bytes` to the file in
// one write, with a transfer's failures; the writer's buffer stays as it is.
void HandOver(TextWriter& stream, const unsigned char* bytes, std::size_t count);

// The next byte; at the physical end 0x1A, without advancing. Silent, answering 0x1A.
inline unsigned char ReadChar(TextReader& stream) {
    if (stream.position < stream.fill && PendingError == 0) [[likely]]
        return stream.buffer[stream.position++];
    return ReadCharSlow(stream);
}

// The next byte without taking it, or -1 at the physical end: unlike AtEndOfText, it tells what
// the byte is, and a 0x1A there is a byte like any other. Refills as AtEndOfText does. Silent,
// answering -1.
inline int PeekChar(TextReader& stream) {
    if (stream.position < stream.fill && PendingError == 0) [[likely]]
        return stream.buffer[stream.position];
    return PeekCharSlow(stream);
}

// True at the physical end or in front of a 0x1A byte. Silent, answering true.
inline bool AtEndOfText(TextReader& stream) {
    if (stream.position < stream.fill && PendingError == 0) [[likely]]
        return stream.buffer[stream.position] == EndOfTextByte;
    return AtEndOfTextSlow(stream);
}

// The writes below are silent. Each stores its bytes and transfers whenever the buffer becomes
// full; a device writer (and ConsoleOut) also transfers at the end of every write.

// Stores one byte; transfers when the buffer becomes full. No transfer at the end.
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
// Unlike the other writes it makes its own CheckPendingError after writing, which `where` names
// in the "Runtime error " line; a dropped CR writes nothing and checks nothing.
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

/*
 * Carries bytes between each stream's buffer and the host's files or the console, one record
 * serving as reader or writer according to its state. A stream is bound, opened, used and closed
 * in that order. A reader takes bytes from position up to fill and refills when the two meet; a
 * writer appends at position and transfers as soon as the buffer is full. Failures are not
 * returned but put in the shared PendingError, which reads and writes test before they touch the
 * buffer. The inline writes skip the state test when fast_writing is set, so only a successful
 * open of a disk file for writing sets it.
 */
#include "text_stream.h"

#include "byte_search.h"
#include "console.h"

#include <cerrno>
#include <cstring>

namespace {

bool IsStandardHandle(host::Handle handle) {
    return handle >= host::StandardInputHandle && handle <= host::StandardErrorHandle;
}

// The writer transfer: hand every waiting byte on and empty the buffer, whatever happens.
void Transfer(TextWriter& stream) {
    std::uint16_t count = stream.position;
    // Emptied before the write, so bytes that fail to go out are dropped and never sent twice.
    stream.position = 0;
    if (stream.driver == StreamDriver::Console) {
        // Comes before the empty test, so the console is called even with a count of 0.
        PaintConsole(stream.buffer, count);
        return;
    }
    if (count == 0)
        return;
    std::size_t written = 0;
    int error = host::Files->Write(stream.handle, stream.buffer, count, &written);
    if (stream.device) {
        if (error != 0)
            PendingError = ErrorNumberForHostError(error, HostAction::Other);
        return; // a device may take fewer bytes than it was handed
    }
    // A disk write that takes fewer bytes than it was handed is a failure even without a host
    // error: 100 taken of 128 records ErrorDiskWrite.
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::DiskWrite);
    else if (written < count)
        PendingError = ErrorDiskWrite;
}

// The reader transfer: one read of up to the buffer size.
void Refill(TextReader& stream) {
    // Both are zeroed first, so a failed or empty read leaves position equal to fill, which the
    // callers take as the end.
    stream.position = 0;
    stream.fill = 0;
    if (stream.driver == StreamDriver::Console)
        return; // neither program reads the console: it is always at its end
    std::size_t got = 0;
    int error = host::Files->Read(stream.handle, stream.buffer, stream.buffer_size, &got);
    if (error != 0) {
        PendingError = ErrorNumberForHostError(error, HostAction::Read);
        return;
    }
    // The cast loses nothing: the read asks for at most buffer_size bytes, itself a 16-bit number.
    stream.fill = static_cast<std::uint16_t>(got);
}

// Closes only handles that OpenBoundFile got from the host; the standard handles stay open for
// later use, and a console stream has none. The action decides which number a failed close
// records.
void Release(TextStream& stream, HostAction action) {
    if (stream.driver != StreamDriver::File || IsStandardHandle(stream.handle))
        return;
    int error = host::Files->Close(stream.handle);
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, action);
}

// Returns 0 or a host error number and leaves the recording to Open. An overlong name is refused
// here, without asking the host.
int OpenBoundFile(TextStream& stream, StreamState role) {
    if (stream.BoundName.Empty()) {
        stream.handle = role == Reading ? host::StandardInputHandle : host::StandardOutputHandle;
        return 0;
    }
    if (stream.BoundName.Overlong())
        return ENAMETOOLONG;
    const char* name = stream.BoundName.CString();
    return role == Reading ? host::Files->OpenRead(name, &stream.handle)
                           : host::Files->Create(name, &stream.handle);
}

void Open(TextStream& stream, StreamState role) {
    if (stream.state == Reading || stream.state == Writing)
        CloseStream(stream);
    // CloseStream leaves the state at Closed, so a stream that was open passes this test and only
    // one that was never bound fails it.
    if (stream.state != Closed) {
        PendingError = ErrorNotBound;
        return;
    }
    stream.state = role;
    stream.position = stream.fill = 0;
    stream.device = false;
    stream.fast_writing = false;
    if (stream.driver == StreamDriver::Console) {
        // Marking the console writer as a device makes FinishWrite transfer after each write.
        stream.device = role == Writing;
        return;
    }
    int error = OpenBoundFile(stream, role);
    if (error != 0) {
        PendingError = ErrorNumberForNamedCall(error, stream.BoundName.CString());
        // Back to Closed, since the role was set before the open was tried; otherwise later reads
        // or writes would use a handle that was never opened.
        stream.state = Closed;
        return;
    }
    if (role == Writing) {
        stream.device = host::Files->IsCharDevice(stream.handle);
        stream.fast_writing = !stream.device;
    }
}

} // namespace

void PutNormalizedRun(TextReader& from, TextWriter& to) {
    // Only a disk writer may gather bytes across writes; for a device the caller's byte loop has
    // to transfer after each one.
    if (!to.fast_writing)
        return;
    // The positions live in locals while bytes are stored: a store through the buffer could
    // otherwise be taken to change them.
    const unsigned char* in = from.buffer;
    std::size_t in_position = from.position;
    const std::size_t in_fill = from.fill;
    unsigned char* out = to.buffer;
    std::size_t out_position = to.position;
    const std::size_t out_size = to.buffer_size;
    bool failed = false;
    // Stores one byte; a full buffer is transferred at once, as StoreByte does it.
    auto put = [&](unsigned char byte) {
        out[out_position++] = byte;
        if (out_position == out_size) {
            to.position = static_cast<std::uint16_t>(out_position);
            Transfer(to);
            out_position = to.position;
            // Ends the run after a failed transfer and keeps the second byte of a line end from
            // being stored, as the silent StoreByte would.
            failed = PendingError != 0;
        }
    };
    // At the top of each round the writer has room for at least one byte, because a buffer that
    // becomes full is transferred at once.
    while (!failed && PendingError == 0 && in_position < in_fill) {
        // The plain bytes before the first CR, LF or 0x1A go straight into the writer, 32 or 16
        // at a time where both buffers have room, else as many as fit.
        std::size_t ahead = in_fill - in_position;
        std::size_t room = out_size - out_position;
        std::size_t window = 0;
        std::size_t plain = 0;
        // Room must exceed the two blocks, so this copy can never fill the writer.
        if (ahead >= 2 * SearchBlock && room > 2 * SearchBlock) {
            window = 2 * SearchBlock;
            plain = FirstOfInBlock(in + in_position, 0x0A, 0x0D, EndOfTextByte);
            if (plain == SearchBlock)
                plain += FirstOfInBlock(in + in_position + SearchBlock, 0x0A, 0x0D, EndOfTextByte);
            // Copies both blocks whole even when plain is shorter; out_position advances by plain
            // alone, so later bytes overwrite the surplus.
            std::memcpy(out + out_position, in + in_position, 2 * SearchBlock);
        } else if (ahead >= SearchBlock || in_fill >= SearchBlock) {
            // With less than a block ahead, the search works back from the end of the filled
            // bytes, which is why in_fill must hold at least a block. Smaller fills leave window
            // at 0 and go byte by byte below.
            window = ahead < SearchBlock ? ahead : SearchBlock;
            plain = window == SearchBlock
                        ? FirstOfInBlock(in + in_position, 0x0A, 0x0D, EndOfTextByte)
                        : FirstOfInTail(in + in_fill, window, 0x0A, 0x0D, EndOfTextByte);
            if (room >= SearchBlock && window == SearchBlock) {
                std::memcpy(out + out_position, in + in_position, SearchBlock);
            } else {
                // Clipped to the room left: 10 plain bytes with room for 4 copy 4, fill the buffer
                // and transfer it, and the next round goes on with the other 6.
                plain = plain < room ? plain : room;
                std::memcpy(out + out_position, in + in_position, plain);
            }
        }
        in_position += plain;
        out_position += plain;
        if (out_position == out_size) {
            to.position = static_cast<std::uint16_t>(out_position);
            Transfer(to);
            out_position = to.position;
            continue;
        }
        // The whole window was plain, so the byte at in_position has not been examined yet; search
        // again from there.
        if (window != 0 && plain == window)
            continue;
        unsigned char byte = in[in_position];
        if (byte == EndOfTextByte)
            break; // the loop's end test stops in front of it
        ++in_position;
        if (byte == 0x0A) {
            // The pair may straddle a transfer: with 127 bytes waiting in a 128-byte buffer, CR
            // fills it and goes out, and LF becomes the first byte of the empty buffer.
            put(LineEnd[0]);
            if (!failed)
                put(LineEnd[1]);
        } else if (byte != 0x0D) {
            put(byte);
        }
    }
    from.position = static_cast<std::uint16_t>(in_position);
    to.position = static_cast<std::uint16_t>(out_position);
}

void SkipToByte(TextReader& stream, unsigned char stop) {
    if (PendingError != 0)
        return;
    std::size_t position = stream.position;
    const std::size_t fill = stream.fill;
    while (fill - position >= SearchBlock) {
        // The search takes three bytes, so stop is passed twice. A result below SearchBlock is the
        // offset of a hit, which is left unread.
        std::size_t run = FirstOfInBlock(stream.buffer + position, stop, stop, EndOfTextByte);
        position += run;
        if (run < SearchBlock) {
            stream.position = static_cast<std::uint16_t>(position);
            return;
        }
    }
    // Fewer than SearchBlock bytes remain, so they are tested singly. No refill happens here; that
    // is left to the next read or end test.
    while (position < fill && stream.buffer[position] != stop &&
           stream.buffer[position] != EndOfTextByte)
        ++position;
    stream.position = static_cast<std::uint16_t>(position);
}

void BindName(TextStream& stream, std::string_view name) {
    stream.state = Closed;
    stream.handle = 0;
    stream.buffer = stream.own_buffer;
    stream.buffer_size = DefaultBufferSize;
    stream.position = stream.fill = 0;
    stream.driver = StreamDriver::File;
    stream.device = stream.fast_writing = false;
    // The name ends at its first NUL; without one, find gives npos and substr keeps it whole.
    std::size_t end = name.find('\0');
    stream.BoundName.Assign(name.substr(0, end));
}

// Only the pointer is kept, so the area must outlive the stream's use of it.
void SetBuffer(TextStream& stream, unsigned char* area, std::uint16_t size) {
    stream.buffer = area;
    stream.buffer_size = size;
    stream.position = stream.fill = 0;
}

void OpenForReading(TextStream& stream) {
    Open(stream, Reading);
}

void OpenForWriting(TextStream& stream) {
    Open(stream, Writing);
}

void CloseStream(TextStream& stream) {
    if (stream.state == Reading) {
        stream.position = stream.fill = 0;
        Release(stream, HostAction::Other);
    } else if (stream.state == Writing) {
        // The bytes must go out while the handle is still open; a failure here does not stop the
        // close.
        Transfer(stream);
        Release(stream, stream.device ? HostAction::Other : HostAction::DiskWrite);
    } else {
        PendingError = ErrorNotOpen;
        return;
    }
    // Worked out before the state changes, as it depends on Writing.
    bool console_writer = stream.driver == StreamDriver::Console && stream.state == Writing;
    stream.state = Closed;
    // Sends later writes through StoreSlow, whose state test then catches the closed stream.
    stream.fast_writing = false;
    if (console_writer)
        ConsoleClosed();
}

void SyncStream(TextWriter& stream) {
    if (PendingError != 0 || stream.driver != StreamDriver::File || stream.device)
        return;
    if (stream.state != Writing) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    Transfer(stream); // everything handed over first, then made durable
    if (PendingError != 0)
        return;
    int error = host::Files->Sync(stream.handle);
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::DiskWrite);
}

unsigned char ReadCharSlow(TextReader& stream) {
    if (PendingError != 0)
        return EndOfTextByte;
    if (stream.state != Reading) {
        PendingError = ErrorNotOpenForReading;
        return EndOfTextByte;
    }
    if (stream.position == stream.fill)
        Refill(stream);
    // Still equal after the refill means the end or a failed read; both answer 0x1A.
    if (stream.position == stream.fill)
        return EndOfTextByte;
    return stream.buffer[stream.position++];
}

bool AtEndOfTextSlow(TextReader& stream) {
    if (PendingError != 0)
        return true;
    if (stream.state != Reading) {
        PendingError = ErrorNotOpenForReading;
        return true;
    }
    if (stream.position == stream.fill)
        Refill(stream);
    if (stream.position == stream.fill)
        return true;
    return stream.buffer[stream.position] == EndOfTextByte;
}

bool AtPhysicalEnd(TextReader& stream) {
    // The same failure rules as AtEndOfText; only a 0x1A byte is not the end here.
    if (PendingError != 0)
        return true;
    if (stream.state != Reading) {
        PendingError = ErrorNotOpenForReading;
        return true;
    }
    if (stream.position == stream.fill)
        Refill(stream);
    return stream.position == stream.fill;
}

void StoreSlow(TextWriter& stream, unsigned char byte) {
    if (PendingError != 0)
        return;
    if (stream.state != Writing) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    // There is room, since a full buffer never stays waiting. With 127 of 128 bytes waiting, the
    // inline path declines, and this store makes 128 and transfers.
    stream.buffer[stream.position++] = byte;
    if (stream.position >= stream.buffer_size)
        Transfer(stream);
}

void FinishWrite(TextWriter& stream) {
    if (PendingError == 0 && stream.state == Writing && stream.device)
        Transfer(stream);
}

void PutText(TextWriter& stream, std::string_view text) {
    // Tested ahead of the loop so that even an empty text on a stream not open for writing records
    // the failure.
    if (PendingError == 0 && stream.state != Writing) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    for (char byte : text)
        StoreByte(stream, static_cast<unsigned char>(byte));
    // A 200-byte text to a device with a 128-byte buffer goes out as 128 bytes from the loop and
    // 72 here.
    FinishWrite(stream);
}

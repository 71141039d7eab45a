// SPDX-License-Identifier: BSD-2-Clause
#include "text_stream.h"

#include "console.h"
#include "host_errors.h"

#include <cerrno>
#include <cstring>

using enum StreamState;

namespace {

// Moves bytes between a stream's buffer and the host's files or the console, and keeps the state
// that decides which operations may act. Binding leaves a stream Closed, Open makes it Reading or
// Writing, and CloseStream returns it to Closed. Reads go through ByteAhead, which calls Refill
// once the buffer is used up; stores gather in the buffer until Transfer empties it. Failures are
// not returned but left in the shared PendingError, which reads and stores test before they act.
bool IsStandardHandle(host::Handle handle) {
    return handle == host::StandardInputHandle || handle == host::StandardOutputHandle ||
           handle == host::StandardErrorHandle;
}

// The reader transfer: one read of up to the buffer size.
void Refill(TextReader& stream) {
    // Cleared ahead of the early exits, so after a failed read or on the console the buffer counts
    // as empty and ByteAhead answers false instead of serving old bytes.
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
    stream.fill = static_cast<std::uint16_t>(got);
}

void CloseFile(TextStream& stream, HostAction action) {
    // Standard handles are only borrowed by OpenBoundFile, so they stay open for other streams
    // bound to the empty name.
    if (stream.driver != StreamDriver::File || IsStandardHandle(stream.handle))
        return;
    int error = host::Files->Close(stream.handle);
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, action);
}

int OpenBoundFile(TextStream& stream, StreamState role) {
    if (stream.BoundName.Empty()) {
        stream.handle = role == Reading ? host::StandardInputHandle : host::StandardOutputHandle;
        return 0;
    }
    if (stream.BoundName.Overlong())
        return host::NameTooLong;
    const char* name = stream.BoundName.CString();
    return role == Reading ? host::Files->OpenRead(name, &stream.handle)
                           : host::Files->Create(name, &stream.handle);
}

void Open(TextStream& stream, StreamState role) {
    // CloseStream leaves an open stream Closed even when its transfer or close fails, so the test
    // below turns away only an Unbound one.
    if (stream.state == Reading || stream.state == Writing)
        CloseStream(stream);
    if (stream.state != Closed) {
        PendingError = ErrorNotBound;
        return;
    }
    stream.state = role;
    stream.position = stream.fill = 0;
    stream.device = false;
    stream.fast_writing = false;
    if (stream.driver == StreamDriver::Console) {
        stream.device = role == Writing;
        return;
    }
    int error = OpenBoundFile(stream, role);
    if (error != 0) {
        PendingError = ErrorNumberForHostError(error, HostAction::Open);
        stream.state = Closed;
        return;
    }
    // Both flags stay false until the host has opened the file, which keeps StoreByte's unchecked
    // path shut for readers and failed opens.
    if (role == Writing) {
        stream.device = host::Files->IsCharDevice(stream.handle);
        stream.fast_writing = !stream.device;
    }
}

} // namespace

void Transfer(TextWriter& stream) {
    // The position is reset before the write, so bytes of a failed write are dropped and no later
    // transfer sends them again.
    std::uint16_t count = stream.position;
    stream.position = 0;
    // Tested before the zero count: PaintConsole is also called with 0 bytes, for example when a
    // write has just filled the buffer and FinishWrite follows.
    if (stream.driver == StreamDriver::Console) {
        PaintConsole(stream.buffer, count);
        return;
    }
    if (count == 0)
        return;
    if (!stream.device) {
        HandOver(stream, stream.buffer, count);
        return;
    }
    std::size_t written = 0; // a device may take fewer bytes than it was handed
    int error = host::Files->Write(stream.handle, stream.buffer, count, &written);
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::Other);
}

void HandOver(TextWriter& stream, const unsigned char* bytes, std::size_t count) {
    std::size_t written = 0;
    int error = host::Files->Write(stream.handle, bytes, count, &written);
    // A host error comes first; without one a short write still fails, so 100 bytes written out of
    // 128 record ErrorDiskWrite.
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::DiskWrite);
    else if (written < count)
        PendingError = ErrorDiskWrite;
}

void BindName(TextStream& stream, std::string_view name) {
    stream.state = Closed;
    stream.handle = {};
    stream.buffer = stream.own_buffer;
    stream.buffer_size = StreamBufferSize;
    stream.position = stream.fill = 0;
    stream.driver = StreamDriver::File;
    stream.device = stream.fast_writing = false;
    // The name ends at its first NUL; without one, end is npos and substr keeps the whole name.
    std::size_t end = name.find('\0');
    stream.BoundName.Assign(name.substr(0, end));
}

void BindConsole(TextStream& stream) {
    BindName(stream, {});
    // Must follow BindName, which sets the driver to File.
    stream.driver = StreamDriver::Console;
}

void SetBuffer(TextStream& stream, unsigned char* area, std::uint16_t size) {
    // A writer stores a byte before it sees the buffer full, so it needs room for one at least.
    stream.buffer = size == 0 ? stream.own_buffer : area;
    stream.buffer_size = size == 0 ? static_cast<std::uint16_t>(StreamBufferSize) : size;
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
        CloseFile(stream, HostAction::Other);
    } else if (stream.state == Writing) {
        // Needs the handle still open, so it runs before CloseFile.
        Transfer(stream);
        CloseFile(stream, stream.device ? HostAction::Other : HostAction::DiskWrite);
    } else {
        PendingError = ErrorNotOpen;
        return;
    }
    // Worked out before the state is overwritten, since it depends on Writing.
    bool console_writer = stream.driver == StreamDriver::Console && stream.state == Writing;
    stream.state = Closed;
    stream.fast_writing = false;
    if (console_writer)
        ConsoleClosed();
}

void SyncStream(TextWriter& stream) {
    // The driver is tested before the state, so console and unbound streams return without
    // recording a failure.
    if (PendingError != 0 || stream.driver != StreamDriver::File || stream.device)
        return;
    if (stream.state != Writing) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    Transfer(stream); // everything handed over first, then made durable
    // Skipping the sync here keeps the transfer's failure from being replaced by one of Sync.
    if (PendingError != 0)
        return;
    int error = host::Files->Sync(stream.handle);
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::DiskWrite);
}

namespace {

// The common start of every read: true when a byte is ahead, refilling an empty buffer first.
// False while a failure is pending, on a stream that is not reading (failure 104), and at the
// physical end.
bool ByteAhead(TextReader& stream) {
    if (PendingError != 0)
        return false;
    if (stream.state != Reading) {
        PendingError = ErrorNotOpenForReading;
        return false;
    }
    // Equal both right after opening, when each is 0, and once every byte is taken; a refill that
    // brings nothing leaves them equal, which is the physical end.
    if (stream.position == stream.fill)
        Refill(stream);
    return stream.position < stream.fill;
}

} // namespace

unsigned char ReadCharSlow(TextReader& stream) {
    return ByteAhead(stream) ? stream.buffer[stream.position++] : EndOfTextByte;
}

int PeekCharSlow(TextReader& stream) {
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for -1.
    return ByteAhead(stream) ? stream.buffer[stream.position] : -1;
}

bool AtEndOfTextSlow(TextReader& stream) {
    return !ByteAhead(stream) || stream.buffer[stream.position] == EndOfTextByte;
}

bool AtPhysicalEnd(TextReader& stream) {
    // The same failure rules as AtEndOfText; only a 0x1A byte is not the end here.
    return !ByteAhead(stream);
}

void StoreSlow(TextWriter& stream, unsigned char byte) {
    if (PendingError != 0)
        return;
    if (stream.state != Writing) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    // Storing first and testing afterwards keeps the position below the buffer size between calls:
    // with a size of 128, the 128th byte triggers the transfer and the position returns to 0.
    stream.buffer[stream.position++] = byte;
    if (stream.position >= stream.buffer_size)
        Transfer(stream);
}

void FinishWrite(TextWriter& stream) {
    // The state is tested too because device keeps its value after CloseStream.
    if (PendingError == 0 && stream.state == Writing && stream.device)
        Transfer(stream);
}

void PutText(TextWriter& stream, std::string_view text) {
    // Checked ahead of the loop so that even an empty text records the wrong state. With a failure
    // pending the loop still runs, but StoreSlow drops each byte.
    if (PendingError == 0 && stream.state != Writing) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    for (char byte : text)
        StoreByte(stream, static_cast<unsigned char>(byte));
    FinishWrite(stream);
}

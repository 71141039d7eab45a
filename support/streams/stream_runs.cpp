#include "stream_runs.h"

#include "byte_search.h"

#include <cstring>

void PutNormalizedRun(TextReader& from, TextWriter& to) {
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
            failed = PendingError != 0;
        }
    };
    while (!failed && PendingError == 0 && in_position < in_fill) {
        // The plain bytes before the first CR, LF or 0x1A go straight into the writer, 32 or 16
        // at a time where both buffers have room, else as many as fit. A window is copied whole
        // even when its plain run is shorter: the bytes behind the run land beyond the writer's
        // position, where they are not waiting bytes, and the next store overwrites them. Room
        // for the whole window is all the copy needs; a run that fills the buffer is transferred
        // below, as the store of its last byte would have done.
        std::size_t ahead = in_fill - in_position;
        std::size_t room = out_size - out_position;
        std::size_t window = 0;
        std::size_t plain = 0;
        if (ahead >= 2 * SearchBlock && room >= 2 * SearchBlock) {
            window = 2 * SearchBlock;
            plain = FirstOfInBlock(in + in_position, 0x0A, 0x0D, EndOfTextByte);
            if (plain == SearchBlock)
                plain += FirstOfInBlock(in + in_position + SearchBlock, 0x0A, 0x0D, EndOfTextByte);
            std::memcpy(out + out_position, in + in_position, 2 * SearchBlock);
        } else if (ahead >= SearchBlock || in_fill >= SearchBlock) {
            // Fewer than 16 bytes ahead are searched as the tail of the last 16 of the buffer,
            // which are all readable once it holds 16; the copy then takes only the plain run.
            window = ahead < SearchBlock ? ahead : SearchBlock;
            plain = window == SearchBlock
                        ? FirstOfInBlock(in + in_position, 0x0A, 0x0D, EndOfTextByte)
                        : FirstOfInTail(in + in_fill, window, 0x0A, 0x0D, EndOfTextByte);
            if (room >= SearchBlock && window == SearchBlock) {
                std::memcpy(out + out_position, in + in_position, SearchBlock);
            } else {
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
        if (window != 0 && plain == window)
            continue; // the whole window was plain
        // One byte that needs a decision, taken as the byte loop takes it.
        unsigned char byte = in[in_position];
        if (byte == EndOfTextByte)
            break; // the loop's end test stops in front of it
        ++in_position;
        if (byte == 0x0A) {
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
        std::size_t run = FirstOfInBlock(stream.buffer + position, stop, stop, EndOfTextByte);
        position += run;
        if (run < SearchBlock) {
            stream.position = static_cast<std::uint16_t>(position);
            return;
        }
    }
    while (position < fill && stream.buffer[position] != stop &&
           stream.buffer[position] != EndOfTextByte)
        ++position;
    stream.position = static_cast<std::uint16_t>(position);
}

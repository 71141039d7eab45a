// SPDX-License-Identifier: BSD-2-Clause
#include "block_cache.h"

#include "system_io.h"
#include "transfer_sizes.h"

#include <cstdint>
#include <cstring>

namespace host::cache {
namespace {

// The block sizes (transfer_sizes.h) are a balance. Larger blocks make fewer system calls, but a
// large file's run touches every page of its blocks while a small file's touches only the pages
// its bytes fill, so the blocks are what a run's memory grows by with its file: together they
// stay well within 64 KiB. Past a few KiB, the calls cost little beside the copying that they do
// anyway.
static_assert(ReadBlockSize + WriteBlockSize < 64 * 1024);
constexpr std::size_t SlotCapacity =
    WriteBlockSize > ReadBlockSize ? WriteBlockSize : ReadBlockSize;
// Reads of a whole block or more gain nothing from a block in between: they go straight to the
// file once the block is empty. Writes as large as a block go straight to it as well.
constexpr std::size_t DirectReadSize = ReadBlockSize;
// Early writeback is started in units this large. Each hint does the file system's part of the
// writeback there and then, in the writer's time; in units of one block, the hints for a
// 64 MiB file took the writer half again as long as the writing itself.
constexpr std::uint64_t WritebackUnit = 1024 * 1024;
// The programs hold at most three files open at once; more simply go unbuffered.
constexpr int SlotCount = 4;

struct FileSlot {
    Use use;
    Handle handle;
    std::size_t capacity;
    std::size_t begin;         // reading: next unserved byte of the block
    std::size_t end;           // reading: bytes in the block; writing: bytes gathered
    std::uint64_t written_out; // writing: bytes already handed to the file
    std::uint64_t hinted;      // writing: bytes whose writeback was started
    unsigned char* block;
};

// The blocks lie apart from the slots, so that looking at the slots touches no block's pages.
unsigned char Blocks[SlotCount][SlotCapacity];
FileSlot Slots[SlotCount] = {
    {Use::Free, Handle{-1}, 0, 0, 0, 0, 0, Blocks[0]},
    {Use::Free, Handle{-1}, 0, 0, 0, 0, 0, Blocks[1]},
    {Use::Free, Handle{-1}, 0, 0, 0, 0, 0, Blocks[2]},
    {Use::Free, Handle{-1}, 0, 0, 0, 0, 0, Blocks[3]},
};
static_assert(SlotCount == 4);
// Transfers come in long runs on one reader and one writer; these slots are tried first.
FileSlot* LastReading = &Slots[0];
FileSlot* LastWriting = &Slots[0];

[[gnu::noinline]] FileSlot* SlotOf(Handle handle, Use use) {
    for (FileSlot& slot : Slots) {
        if (slot.use == use && slot.handle == handle) {
            (use == Use::Reading ? LastReading : LastWriting) = &slot;
            return &slot;
        }
    }
    return nullptr;
}

FileSlot* AnySlotOf(Handle handle) {
    for (FileSlot& slot : Slots)
        if (slot.use != Use::Free && slot.handle == handle)
            return &slot;
    return nullptr;
}

// The streams' transfers are StreamBufferSize bytes unless a program gives a stream an area of
// its own; that size is copied inline.
void CopyBytes(unsigned char* to, const unsigned char* from, std::size_t count) {
    if (count == StreamBufferSize)
        std::memcpy(to, from, StreamBufferSize);
    else
        std::memcpy(to, from, count);
}

// Whether bytes written out now start on their way to the disk at once. A long write does it
// for every full unit, so that the sync before the input is replaced finds little left to wait
// for; right before a sync or close there is no point. Only a hint: the sync itself decides.
enum class Writeback { Start, Leave };

void NoteWrittenOut(FileSlot& slot, std::size_t written, Writeback writeback) {
    slot.written_out += static_cast<std::uint64_t>(written);
    if (writeback == Writeback::Start && slot.written_out - slot.hinted >= WritebackUnit) {
        system_io::StartWriteback(slot.handle, slot.hinted, slot.written_out - slot.hinted);
        slot.hinted = slot.written_out;
    }
}

// Writes out what a writing slot gathered. What did not fit is dropped with the failure: the
// file keeps the bytes that fitted, as it would have without gathering.
int WriteOutSlot(FileSlot& slot, Writeback writeback = Writeback::Leave) {
    if (slot.use != Use::Writing || slot.end == 0)
        return 0;
    std::size_t written = 0;
    int error = system_io::WriteAll(slot.handle, slot.block, slot.end, &written);
    slot.end = 0;
    NoteWrittenOut(slot, written, error == 0 ? writeback : Writeback::Leave);
    return error;
}

// Serves a read from the block, refilling it as often as needed, so that a read answers as many
// bytes as the file itself would have answered.
[[gnu::noinline]] int ReadFromSlot(FileSlot& slot, unsigned char* buffer, std::size_t size,
                                   std::size_t* got) {
    if (size >= DirectReadSize && slot.begin == slot.end)
        return system_io::ReadSome(slot.handle, buffer, size, got);
    std::size_t served = 0;
    while (served < size) {
        if (slot.begin == slot.end) {
            slot.begin = slot.end = 0;
            int error = system_io::ReadSome(slot.handle, slot.block, slot.capacity, &slot.end);
            if (error != 0 && served == 0)
                return error;
            if (error != 0 || slot.end == 0)
                break; // the end, or a failure that the next read meets again
        }
        std::size_t part = slot.end - slot.begin;
        if (part > size - served)
            part = size - served;
        std::memcpy(buffer + served, slot.block + slot.begin, part);
        slot.begin += part;
        served += part;
    }
    *got = served;
    return 0;
}

[[gnu::noinline]] int WriteIntoSlot(FileSlot& slot, const unsigned char* bytes, std::size_t count,
                                    std::size_t* written) {
    if (slot.end + count > slot.capacity) {
        if (int error = WriteOutSlot(slot, Writeback::Start); error != 0) {
            *written = 0;
            return error;
        }
    }
    if (count >= slot.capacity) {
        int error = system_io::WriteAll(slot.handle, bytes, count, written);
        NoteWrittenOut(slot, *written, error == 0 ? Writeback::Start : Writeback::Leave);
        return error;
    }
    std::memcpy(slot.block + slot.end, bytes, count);
    slot.end += count;
    *written = count;
    if (slot.end == slot.capacity)
        return WriteOutSlot(slot, Writeback::Start);
    return 0;
}

} // namespace

void StartUse(Handle handle, Use use, bool regular) {
    if (!regular)
        return;
    for (FileSlot& slot : Slots) {
        if (slot.use == Use::Free) {
            // The block is not touched here: its pages come in as bytes fill them, so that a
            // small file's run costs only the pages it needs.
            slot.use = use;
            slot.handle = handle;
            slot.capacity = use == Use::Reading ? ReadBlockSize : WriteBlockSize;
            slot.begin = slot.end = 0;
            slot.written_out = slot.hinted = 0;
            return;
        }
    }
}

// The common case of both calls is a transfer that the block holds or has room for whole; it
// takes a few instructions and the copy.
int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    FileSlot* slot = LastReading;
    if (slot->use != Use::Reading || slot->handle != handle) [[unlikely]] {
        slot = SlotOf(handle, Use::Reading);
        if (!slot)
            return system_io::ReadSome(handle, buffer, size, got);
    }
    if (slot->end - slot->begin < size) [[unlikely]]
        return ReadFromSlot(*slot, buffer, size, got);
    CopyBytes(buffer, slot->block + slot->begin, size);
    slot->begin += size;
    *got = size;
    return 0;
}

int Write(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    FileSlot* slot = LastWriting;
    if (slot->use != Use::Writing || slot->handle != handle) [[unlikely]] {
        slot = SlotOf(handle, Use::Writing);
        if (!slot)
            return system_io::WriteAll(handle, bytes, count, written);
    }
    if (slot->capacity - slot->end <= count) [[unlikely]]
        return WriteIntoSlot(*slot, bytes, count, written);
    CopyBytes(slot->block + slot->end, bytes, count);
    slot->end += count;
    *written = count;
    return 0;
}

bool Serves(Handle handle) {
    return AnySlotOf(handle) != nullptr;
}

int WriteOut(Handle handle) {
    FileSlot* slot = AnySlotOf(handle);
    return slot ? WriteOutSlot(*slot) : 0;
}

int EndUse(Handle handle) {
    FileSlot* slot = AnySlotOf(handle);
    if (!slot)
        return 0;
    int error = WriteOutSlot(*slot);
    slot->use = Use::Free;
    return error;
}

void WriteOutAll() {
    for (FileSlot& slot : Slots)
        (void)WriteOutSlot(slot);
}

} // namespace host::cache

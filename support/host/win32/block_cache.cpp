// The block cache beneath the system's file calls, on Win32 (see block_cache.h): the same blocks
// and the same rules as on POSIX, over ReadFile and WriteFile.
#include "block_cache.h"

#include "handle_table.h"

#include <cstring>

namespace host::cache {
namespace {

constexpr std::size_t BlockSize = 64 * 1024;
// A stream's buffer size is 16 bits wide, so one transfer always fits into an empty block.
static_assert(BlockSize > UINT16_MAX);
// Reads this large gain nothing from a block in between: they go straight to the file.
constexpr std::size_t DirectReadSize = 16 * 1024;
// The programs hold at most three files open at once; more simply go unbuffered.
constexpr int SlotCount = 4;

struct FileSlot {
    Use use;
    Handle handle;
    std::size_t begin; // reading: next unserved byte of the block
    std::size_t end;   // reading: bytes in the block; writing: bytes gathered
    unsigned char block[BlockSize];
};

FileSlot Slots[SlotCount];

FileSlot* SlotOf(Handle handle) {
    for (FileSlot& slot : Slots)
        if (slot.use != Use::Free && slot.handle == handle)
            return &slot;
    return nullptr;
}

// One system call moves at most this much; larger transfers take several.
constexpr std::size_t LargestCall = 1u << 30;

DWORD CallSize(std::size_t size) {
    return static_cast<DWORD>(size < LargestCall ? size : LargestCall);
}

// Writes every byte, retrying partial writes. Answers 0 or the error that stopped it; *written
// tells how many bytes reached the file.
int WriteThrough(Handle handle, const unsigned char* bytes, std::size_t count,
                 std::size_t* written) {
    HANDLE system_handle = table::SystemHandle(handle);
    std::size_t done = 0;
    int error = 0;
    while (done < count) {
        DWORD n = 0;
        if (!::WriteFile(system_handle, bytes + done, CallSize(count - done), &n, nullptr)) {
            error = static_cast<int>(::GetLastError());
            break;
        }
        if (n == 0) {
            error = ERROR_DISK_FULL; // a write that takes nothing: the disk is full
            break;
        }
        done += n;
    }
    *written = done;
    return error;
}

int ReadThrough(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    DWORD n = 0;
    if (!::ReadFile(table::SystemHandle(handle), buffer, CallSize(size), &n, nullptr)) {
        DWORD error = ::GetLastError();
        if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
            return static_cast<int>(error);
        n = 0; // the writer of a pipe is gone: its end
    }
    *got = n;
    return 0;
}

// Writes out what a writing slot gathered. What did not fit is dropped with the failure: the
// file keeps the bytes that fitted, as it would have without gathering.
int WriteOutSlot(FileSlot& slot) {
    if (slot.use != Use::Writing || slot.end == 0)
        return 0;
    std::size_t written = 0;
    int error = WriteThrough(slot.handle, slot.block, slot.end, &written);
    slot.end = 0;
    return error;
}

} // namespace

void Opened(Handle handle, Use use, bool regular) {
    if (!regular)
        return;
    for (FileSlot& slot : Slots) {
        if (slot.use == Use::Free) {
            slot.use = use;
            slot.handle = handle;
            slot.begin = slot.end = 0;
            return;
        }
    }
}

// Serves a read from the block, refilling it as often as needed, so that a read answers as many
// bytes as the file itself would have answered.
int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    FileSlot* slot = SlotOf(handle);
    if (!slot || slot->use != Use::Reading || (size >= DirectReadSize && slot->begin == slot->end))
        return ReadThrough(handle, buffer, size, got);
    std::size_t served = 0;
    while (served < size) {
        if (slot->begin == slot->end) {
            slot->begin = slot->end = 0;
            int error = ReadThrough(handle, slot->block, BlockSize, &slot->end);
            if (error != 0 && served == 0)
                return error;
            if (error != 0 || slot->end == 0)
                break; // the end, or a failure that the next read meets again
        }
        std::size_t part = slot->end - slot->begin;
        if (part > size - served)
            part = size - served;
        std::memcpy(buffer + served, slot->block + slot->begin, part);
        slot->begin += part;
        served += part;
    }
    *got = served;
    return 0;
}

int Write(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    FileSlot* slot = SlotOf(handle);
    if (!slot || slot->use != Use::Writing)
        return WriteThrough(handle, bytes, count, written);
    if (slot->end + count > BlockSize) {
        if (int error = WriteOutSlot(*slot); error != 0) {
            *written = 0;
            return error;
        }
    }
    if (count > BlockSize)
        return WriteThrough(handle, bytes, count, written);
    std::memcpy(slot->block + slot->end, bytes, count);
    slot->end += count;
    *written = count;
    if (slot->end == BlockSize)
        return WriteOutSlot(*slot);
    return 0;
}

int WriteOut(Handle handle) {
    FileSlot* slot = SlotOf(handle);
    return slot ? WriteOutSlot(*slot) : 0;
}

int Release(Handle handle) {
    FileSlot* slot = SlotOf(handle);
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

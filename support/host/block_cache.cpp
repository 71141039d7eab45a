#include "block_cache.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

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
    off_t written_out; // writing: bytes already handed to the file
    unsigned char block[BlockSize];
};

FileSlot Slots[SlotCount];

FileSlot* SlotOf(Handle handle) {
    static FileSlot* last_used = &Slots[0]; // transfers come in long runs on one handle
    if (last_used->use != Use::Free && last_used->handle == handle)
        return last_used;
    for (FileSlot& slot : Slots) {
        if (slot.use != Use::Free && slot.handle == handle) {
            last_used = &slot;
            return &slot;
        }
    }
    return nullptr;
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
            slot.written_out = 0;
            // Touch the whole block now: a small file then costs the same memory as a large
            // one, instead of the large one paging the block in as it goes.
            std::memset(slot.block, 0, sizeof slot.block);
            return;
        }
    }
}

namespace {

// Writes every byte, retrying interrupted and partial writes. Answers 0 or the error that
// stopped it; *written tells how many bytes reached the file.
int WriteThrough(Handle handle, const unsigned char* bytes, std::size_t count,
                 std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < count) {
        ssize_t n = ::write(handle, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : ENOSPC; // a write that takes nothing: the disk is full
            break;
        }
    }
    *written = done;
    return error;
}

int ReadThrough(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    for (;;) {
        ssize_t n = ::read(handle, buffer, size);
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

// Writes out what a writing slot gathered. What did not fit is dropped with the failure: the
// file keeps the bytes that fitted, as it would have without gathering.
enum class Writeback { Start, Leave };

int WriteOutSlot(FileSlot& slot, Writeback writeback = Writeback::Leave) {
    if (slot.use != Use::Writing || slot.end == 0)
        return 0;
    std::size_t written = 0;
    int error = WriteThrough(slot.handle, slot.block, slot.end, &written);
    slot.end = 0;
    // A full block in a long write starts on its way to the disk now, so that the sync before
    // the input's deletion finds little left to wait for. Only a hint: the sync itself decides.
    if (error == 0 && writeback == Writeback::Start)
        (void)::sync_file_range(slot.handle, slot.written_out, static_cast<off_t>(written),
                                SYNC_FILE_RANGE_WRITE);
    slot.written_out += static_cast<off_t>(written);
    return error;
}

} // namespace

// Serves a read from the block, refilling it as often as needed, so that a read answers as many
// bytes as the file itself would have answered.
int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    FileSlot* slot = SlotOf(handle);
    if (!slot || slot->use != Use::Reading || (size >= DirectReadSize && slot->begin == slot->end))
        return ReadThrough(handle, buffer, size, got);
    if (slot->end - slot->begin >= size) { // the common case: the block holds the whole read
        std::memcpy(buffer, slot->block + slot->begin, size);
        slot->begin += size;
        *got = size;
        return 0;
    }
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
    std::memcpy(slot->block + slot->end, bytes, count);
    slot->end += count;
    *written = count;
    if (slot->end == BlockSize)
        return WriteOutSlot(*slot, Writeback::Start);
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

// SPDX-License-Identifier: BSD-2-Clause
#include "held_names.h"

#include "host.h"

#include <cstddef>
#include <cstring>

namespace host::held {
namespace {

// A run probes at most two files and creates at most two; the tables leave room for more.
constexpr int TableSize = AcceptedRoom;
constexpr std::size_t NameSize = PathLimit + 1;

// The records are small and lie together, apart from the names: a look-up reads one page of
// records and the name of a record only when its length matches.
struct AcceptedFile {
    bool in_use;
    std::size_t length;
    SystemValue value;
};

struct HeldValue {
    bool in_use;
    SystemValue value;
};

AcceptedFile AcceptedFiles[TableSize];
HeldValue HeldValues[TableSize];
char AcceptedNames[TableSize][NameSize];

bool HoldsName(const AcceptedFile& entry, const char* name, std::size_t length) {
    return entry.in_use && entry.length == length &&
           std::memcmp(AcceptedNames[&entry - AcceptedFiles], name, length) == 0;
}

} // namespace

void Forget(const char* name) {
    std::size_t length = std::strlen(name);
    for (AcceptedFile& entry : AcceptedFiles) {
        if (HoldsName(entry, name, length)) {
            CloseSystemValue(entry.value);
            entry.in_use = false;
        }
    }
}

int KeepAccepted(const char* name, SystemValue value) {
    Forget(name);
    std::size_t length = std::strlen(name);
    AcceptedFile* slot = nullptr;
    for (AcceptedFile& entry : AcceptedFiles)
        if (!entry.in_use && !slot)
            slot = &entry;
    if (!slot || length >= NameSize) {
        CloseSystemValue(value);
        return -1;
    }
    std::memcpy(AcceptedNames[slot - AcceptedFiles], name, length + 1);
    slot->length = length;
    slot->value = value;
    slot->in_use = true;
    return static_cast<int>(slot - AcceptedFiles);
}

int SlotOf(SystemValue value) {
    for (int slot = 0; slot < TableSize; ++slot)
        if (AcceptedFiles[slot].in_use && AcceptedFiles[slot].value == value)
            return slot;
    return -1;
}

bool Accepted(const char* name, SystemValue* value) {
    std::size_t length = std::strlen(name);
    for (const AcceptedFile& entry : AcceptedFiles) {
        if (HoldsName(entry, name, length)) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

void HoldUntilExit(SystemValue value) {
    for (HeldValue& held : HeldValues) {
        if (!held.in_use) {
            held = {true, value};
            return;
        }
    }
    CloseSystemValue(value); // more than the programs ever create: the hold ends with the stream
}

} // namespace host::held

// SPDX-License-Identifier: BSD-2-Clause
#include "handle_table.h"

#include "handle_value.h"

namespace host::table {
namespace {

// The programs hold at most three files open at once, and a test process a few more.
constexpr int TableSize = 32;
// Slots 0 to 2 of Open stay empty, which leaves room for 29 files.
constexpr int FirstFileHandle = 3;

// Indexed by handle number; null marks a free slot.
HANDLE Open[TableSize];

} // namespace

int Add(HANDLE system_handle, Handle* handle) {
    for (int number = FirstFileHandle; number < TableSize; ++number) {
        if (!Open[number]) {
            Open[number] = system_handle;
            *handle = HandleFromValue(number);
            return 0;
        }
    }
    return ERROR_TOO_MANY_OPEN_FILES;
}

HANDLE SystemHandle(Handle handle) {
    switch (handle) {
    case StandardInputHandle:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardOutputHandle:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardErrorHandle:
        return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
        break;
    }
    int number = HandleValue(handle);
    // The range is tested before the slot, so an odd number never indexes outside Open.
    if (number < FirstFileHandle || number >= TableSize || !Open[number])
        return INVALID_HANDLE_VALUE;
    return Open[number];
}

// Standard handles and numbers out of range are ignored. The next Add may give the freed number to
// another file, so old copies of the handle must not be used.
void Remove(Handle handle) {
    if (int number = HandleValue(handle); number >= FirstFileHandle && number < TableSize)
        Open[number] = nullptr;
}

} // namespace host::table

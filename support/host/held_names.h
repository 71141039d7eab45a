// SPDX-License-Identifier: BSD-2-Clause
// The tables of what a run keeps open for good, the same on every host that keeps anything: the
// files accepted under a name, and the handles held until the process ends. Part of the host
// layer; each host gives its own value for an open object (a descriptor, a system handle) as a
// number, and closes it itself (CloseSystemValue).
#pragma once

#include <cstdint>

namespace host::held {

using SystemValue = std::intptr_t;

// Defined by each host that uses the tables.
void CloseSystemValue(SystemValue value);

// How many files may be accepted at once.
inline constexpr int AcceptedRoom = 4;

// Keeps the value of the file accepted under the name; replaces an earlier one. Answers the slot
// it keeps the file in, from 0 to AcceptedRoom - 1, which stays that file's until it is
// forgotten: a host may keep more of the file in a table of its own under that slot. Without
// room, or for a name longer than the host's limit, the value is closed at once and -1 answered:
// later calls then resolve the name again.
int KeepAccepted(const char* name, SystemValue value);
// The slot of the accepted file with the value, or -1.
int SlotOf(SystemValue value);
// Closes what the name was accepted as, if anything.
void Forget(const char* name);
// True, with the value, when a file is accepted under the name.
bool Accepted(const char* name, SystemValue* value);
// Keeps the value open until the process ends; beyond the table's room it is closed at once.
void HoldUntilExit(SystemValue value);

} // namespace host::held

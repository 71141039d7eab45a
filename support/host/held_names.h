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

// Keeps the value of the file accepted under the name; replaces an earlier one. Without room, or
// for a name longer than the host's limit, the value is closed at once and false answered: later
// calls then resolve the name again.
bool KeepAccepted(const char* name, SystemValue value);
// Closes what the name was accepted as, if anything.
void Forget(const char* name);
// True, with the value, when a file is accepted under the name.
bool Accepted(const char* name, SystemValue* value);
// Keeps the value open until the process ends; beyond the table's room it is closed at once.
void HoldUntilExit(SystemValue value);

} // namespace host::held

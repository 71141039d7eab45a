// SPDX-License-Identifier: BSD-2-Clause
// The host's handle numbers for the system's file handles. Part of the Win32 host layer.
//
// Behind a handle lies a small number. Numbers 0, 1 and 2 are always the process's standard
// handles, looked up when used; every file the host opens takes the lowest free number from 3 up.
#pragma once

#include "host.h"

#include <windows.h>

namespace host::table {

// Gives the open system handle a number. Answers 0, or ERROR_TOO_MANY_OPEN_FILES when every number
// is taken; the system handle then stays the caller's.
int Add(HANDLE system_handle, Handle* handle);
// The system handle behind a number; INVALID_HANDLE_VALUE for a number that is not in use.
HANDLE SystemHandle(Handle handle);
// Gives the number back; the system handle is not closed.
void Remove(Handle handle);

} // namespace host::table

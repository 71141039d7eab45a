// SPDX-License-Identifier: BSD-2-Clause
// The host's error codes as ErrorNumbers. Only the host knows its own codes, so the mapping is
// the host layer's; each host folder defines it in its host_errors.cpp.
#pragma once

#include "error_numbers.h"

#include <cstdint>

// What the failing host call was doing: the same host code can mean different things.
enum class HostAction : std::uint8_t {
    Open,      // open, create, probe, rename: anything that resolves a name
    Read,      // reading file data
    DiskWrite, // writing, closing or syncing a disk file: a full disk is a short write
    Other,     // device writes, closing a reader
};

// Maps an error code of the host's file calls onto its ErrorNumber.
ErrorNumber ErrorNumberForHostError(int host_error, HostAction action);

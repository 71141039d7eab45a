// SPDX-License-Identifier: BSD-2-Clause
// ErrorNumbers: the numbers a failed run prints and ends with, in the reference numbering.
#pragma once

#include <cstdint>

using ErrorNumber = std::uint16_t;

inline constexpr ErrorNumber ErrorFileNotFound = 2;
inline constexpr ErrorNumber ErrorPathNotFound = 3;
inline constexpr ErrorNumber ErrorTooManyOpenFiles = 4;
inline constexpr ErrorNumber ErrorAccessDenied = 5;
inline constexpr ErrorNumber ErrorInvalidHandle = 6;
inline constexpr ErrorNumber ErrorNotSameDevice = 17;
inline constexpr ErrorNumber ErrorDiskWrite = 101;
inline constexpr ErrorNumber ErrorNotBound = 102;
inline constexpr ErrorNumber ErrorNotOpen = 103;
inline constexpr ErrorNumber ErrorNotOpenForReading = 104;
inline constexpr ErrorNumber ErrorNotOpenForWriting = 105;
inline constexpr ErrorNumber DeviceErrorBase = 150;
inline constexpr ErrorNumber ErrorWriteProtected = DeviceErrorBase + 0;
inline constexpr ErrorNumber ErrorDriveNotReady = DeviceErrorBase + 2;
inline constexpr ErrorNumber ErrorWriteFault = DeviceErrorBase + 10;
inline constexpr ErrorNumber ErrorReadFault = DeviceErrorBase + 11;
inline constexpr ErrorNumber ErrorGeneralFailure = DeviceErrorBase + 12;

// What the failing host call was doing: the same host code can mean different things.
enum class HostAction : std::uint8_t {
    Open,      // open, create, probe, rename: anything that resolves a name
    Read,      // reading file data
    DiskWrite, // writing, closing or syncing a disk file: a full disk is a short write
    Other,     // device writes, closing a reader
};

// Maps an error code of the host's file calls onto its ErrorNumber; the host layer defines it,
// since only the host knows its own codes.
ErrorNumber ErrorNumberForHostError(int host_error, HostAction action);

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

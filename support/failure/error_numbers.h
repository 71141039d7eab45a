// SPDX-License-Identifier: BSD-2-Clause
// ErrorNumbers: the numbers a failed run prints and ends with. 2 to 6 and 17 are what the file
// system refused (missing file or path, no handle left, access, a bad handle, another drive);
// 101 to 105 what the streams refused (a disk write that did not fit, then operations on a
// stream in the wrong state); 150 and up a device's fault, 150 plus the device's own code.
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

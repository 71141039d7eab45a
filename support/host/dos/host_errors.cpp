// SPDX-License-Identifier: BSD-2-Clause
// How DOS's error codes map onto ErrorNumbers. Part of the DOS host layer.
//
// DOS's codes are the error numbers themselves and pass through unchanged, except for the
// sharing and lock violations, which are denied accesses as on the other hosts, and the failure
// that the critical-error handler chose (code 83): that one becomes 150 plus the device error
// code the handler saw.
#include "host_errors.h"
#include "host.h"

extern "C" volatile unsigned char DosDeviceError; // start.S: the last critical error's code

ErrorNumber ErrorNumberForHostError(int host_error, HostAction) {
    constexpr int SharingViolation = 32, LockViolation = 33, FailedOnCriticalError = 83;
    switch (host_error) {
    case SharingViolation:
    case LockViolation:
        return ErrorAccessDenied;
    case FailedOnCriticalError:
        return static_cast<ErrorNumber>(DeviceErrorBase + (DosDeviceError & 0x1F));
    default:
        return static_cast<ErrorNumber>(host_error);
    }
}

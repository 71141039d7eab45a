// SPDX-License-Identifier: BSD-2-Clause
// How GetLastError's codes map onto ErrorNumbers. Part of the Win32 host layer.
//
// The system's codes 2 to 6 and 17 mean what ErrorNumbers 2 to 6 and 17 mean (error_numbers.h)
// and pass through as they are. The rest map by meaning onto the same numbers as the POSIX host's
// errno values do.
#include "host_errors.h"
#include "host.h"

#include <windows.h>

static_assert(host::NameTooLong == ERROR_FILENAME_EXCED_RANGE);
static_assert(host::PathMissing == ERROR_PATH_NOT_FOUND);
static_assert(host::HeldByAnotherProcess == ERROR_SHARING_VIOLATION);

ErrorNumber ErrorNumberForHostError(int host_error, HostAction action) {
    switch (host_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SAME_DEVICE:
        return static_cast<ErrorNumber>(host_error);
    case ERROR_FILENAME_EXCED_RANGE:
        return ErrorPathNotFound;
    // A file that another process holds in a mode that forbids this use, or a locked range: the
    // same number as a file held by another run on POSIX.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // A name that exists already, a reparse point the host will not follow.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_ACCESS_FILE:
        return ErrorAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        // Writing a disk file, these are the short write of a full disk.
        return action == HostAction::DiskWrite ? ErrorDiskWrite : ErrorGeneralFailure;
    case ERROR_WRITE_PROTECT:
        return ErrorWriteProtected;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
        return ErrorDriveNotReady;
    case ERROR_WRITE_FAULT:
        return ErrorWriteFault;
    case ERROR_READ_FAULT:
        return ErrorReadFault;
    case ERROR_CRC:
        return action == HostAction::Read ? ErrorReadFault : ErrorWriteFault;
    default:
        return ErrorGeneralFailure;
    }
}

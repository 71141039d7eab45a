// SPDX-License-Identifier: BSD-2-Clause
// How this host's error codes (errno values) map onto ErrorNumbers. Part of the host layer: only
// the host knows its own codes.

#include "host_errors.h"
#include "host.h"

#include <cerrno>

ErrorNumber ErrorNumberForHostError(int host_error, HostAction action) {
    switch (host_error) {
    case ENOENT:
        return ErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return ErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case ELOOP:
    case EBUSY: // a mount point at a name the run creates or replaces
        return ErrorAccessDenied;
    case host::HeldByAnotherProcess:
        // Creating a file that another run holds is a denied access, as a sharing violation is.
        return action == HostAction::Open ? ErrorAccessDenied : ErrorGeneralFailure;
    case EBADF:
        return ErrorInvalidHandle;
    case EXDEV:
        return ErrorNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        // Writing a disk file, these are the short write of a full disk.
        return action == HostAction::DiskWrite ? ErrorDiskWrite : ErrorGeneralFailure;
    case EROFS:
        return ErrorWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return ErrorDriveNotReady;
    case EIO:
        return action == HostAction::Read ? ErrorReadFault : ErrorWriteFault;
    default:
        return ErrorGeneralFailure;
    }
}

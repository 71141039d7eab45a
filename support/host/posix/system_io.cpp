// SPDX-License-Identifier: BSD-2-Clause
#include "system_io.h"

#include "handle_value.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host::system_io {

int WriteAll(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < count) {
        ssize_t n = ::write(HandleValue(handle), bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    *written = done;
    return error;
}

int ReadSome(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    for (;;) {
        ssize_t n = ::read(HandleValue(handle), buffer, size);
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

void StartWriteback(Handle handle, std::uint64_t offset, std::uint64_t length) {
    (void)::sync_file_range(HandleValue(handle), static_cast<off_t>(offset),
                            static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

} // namespace host::system_io

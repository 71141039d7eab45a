// SPDX-License-Identifier: BSD-2-Clause
#include "system_io.h"

#include "handle_value.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host::system_io {

// Reads and writes make one POSIX transfer on the descriptor behind the handle and answer 0 or
// errno. Only EINTR starts the call again, so a short count goes back to the caller to continue
// from.
int WriteSome(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    for (;;) {
        ssize_t n = ::write(HandleValue(handle), bytes, count);
        if (n >= 0) {
            *written = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) {
            *written = 0;
            return errno;
        }
    }
}

int ReadSome(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    for (;;) {
        ssize_t n = ::read(HandleValue(handle), buffer, size);
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        // On failure *got keeps its old value, unlike *written in WriteSome.
        if (errno != EINTR)
            return errno;
    }
}

// A length of 0 reaches to the end of the file.
void StartWriteback(Handle handle, std::uint64_t offset, std::uint64_t length) {
    (void)::sync_file_range(HandleValue(handle), static_cast<off_t>(offset),
                            static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

} // namespace host::system_io

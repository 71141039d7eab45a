// SPDX-License-Identifier: BSD-2-Clause
// The loop that writes everything, the same on every host over its single writes.
#include "system_io.h"

namespace host {

namespace system_io {

int WriteAll(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < count) {
        std::size_t n = 0;
        error = WriteSome(handle, bytes + done, count - done, &n);
        if (error == 0 && n == 0)
            error = DiskFull;
        if (error != 0)
            break;
        done += n;
    }
    *written = done;
    return error;
}

} // namespace system_io

} // namespace host

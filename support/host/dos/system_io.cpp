// SPDX-License-Identifier: BSD-2-Clause
// The single write beneath the loop that writes everything, on DOS (int 21h AH=40h). There is no
// block cache here: the file calls make their own transfers (host_files.cpp).
#include "system_io.h"

#include "dos_calls.h"

namespace host::system_io {

// DOS takes at most 0FFFFh bytes in one call; fewer taken than asked for is a full disk.
int WriteSome(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    dos::Registers r{};
    r.ax = 0x4000;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(count > 0xFFFF ? 0xFFFF : count);
    r.dx = dos::Offset(bytes);
    bool failed = dos::CallDos(r);
    *written = failed ? 0 : r.ax;
    return failed ? r.ax : 0;
}

} // namespace host::system_io

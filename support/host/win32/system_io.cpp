// SPDX-License-Identifier: BSD-2-Clause
// The system's plain reads and writes on Win32, over ReadFile and WriteFile.

#include "system_io.h"

#include "handle_table.h"

namespace host::system_io {
namespace {

// One system call moves at most this much; larger transfers take several.
constexpr std::size_t LargestCall = 1u << 30;

DWORD CallSize(std::size_t size) {
    return static_cast<DWORD>(size < LargestCall ? size : LargestCall);
}

} // namespace

int WriteSome(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written) {
    DWORD n = 0;
    bool wrote = ::WriteFile(table::SystemHandle(handle), bytes, CallSize(count), &n, nullptr);
    *written = wrote ? n : 0;
    return wrote ? 0 : static_cast<int>(::GetLastError());
}

int ReadSome(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    DWORD n = 0;
    if (!::ReadFile(table::SystemHandle(handle), buffer, CallSize(size), &n, nullptr)) {
        DWORD error = ::GetLastError();
        if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
            return static_cast<int>(error);
        n = 0; // the writer of a pipe is gone: its end
    }
    *got = n;
    return 0;
}

// Windows starts writing back by itself and has no such hint.
void StartWriteback(Handle, std::uint64_t, std::uint64_t) {}

} // namespace host::system_io

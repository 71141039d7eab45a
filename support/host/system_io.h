// SPDX-License-Identifier: BSD-2-Clause
// The system's plain reads and writes, beneath the block cache. Part of the host layer: each host
// has its own single calls (posix/, win32/ and dos/system_io.cpp); the loop that writes
// everything (write_all.cpp) and the cache above them are the same.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>

namespace host::system_io {

// One write of up to `count` bytes, retried where the system was interrupted before it wrote
// anything. Answers 0 or the error; *written tells how many bytes it took, 0 on a full disk.
int WriteSome(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written);

// Writes every byte, retrying partial writes. Answers 0 or the error that stopped it; *written
// tells how many bytes reached the file. A write that takes nothing is a full disk.
int WriteAll(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written);

// One read of up to `size` bytes; *got is 0 at the end. Answers 0 or the error.
int ReadSome(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got);

// Asks the system to start writing the range of the file back to its disk. Only a hint, where
// the system has one: the sync decides.
void StartWriteback(Handle handle, std::uint64_t offset, std::uint64_t length);

} // namespace host::system_io

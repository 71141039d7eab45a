// SPDX-License-Identifier: BSD-2-Clause
// The block cache beneath the system's file calls. Part of the host layer.
//
// The stream layer moves bytes in small transfers (StreamBufferSize of transfer_sizes.h by
// default), and keeps them: their points are where a run's failures are found and reported. A
// system call for each of them would cost far more than the bytes, so for regular files this
// cache gathers them, as a disk cache would: it reads ahead in large blocks and serves the small
// reads from them, and it collects small writes into large system calls. Devices, terminals and
// pipes go straight through.
//
// Gathered writes reach the file when a block fills and when the file is synced or closed, and a
// failure found then is answered on the call that wrote out; they are also written out before any
// rename and at the run's end, where a failure is dropped (see host::WriteOutFiles). The
// blocks are a few KiB, so that memory hardly grows with the file: a run on 64 MiB costs little
// more than a run on 4 KiB, which touches only the pages that its bytes fill.
#pragma once

#include "host.h"

namespace host::cache {

enum class Use : unsigned char { Free, Reading, Writing };

// Gives a file just opened a block, if it is a regular file and a block is free.
void StartUse(Handle handle, Use use, bool regular);
// Whether the handle has a block: then it is a regular file's.
bool Serves(Handle handle);

// The system's read and write, served from and gathered into the handle's block if it has one.
int Read(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got);
int Write(Handle handle, const unsigned char* bytes, std::size_t count, std::size_t* written);

// Writes out what the handle gathered; EndUse also gives its block back, before the close.
int WriteOut(Handle handle);
int EndUse(Handle handle);
// Writes out every block; failures are dropped (see host::WriteOutFiles).
void WriteOutAll();

} // namespace host::cache

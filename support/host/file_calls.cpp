// SPDX-License-Identifier: BSD-2-Clause
// The table the file calls go through, the same on every host: the system's own table (each
// host's host_files.cpp) unless a test installs another.
#include "host.h"

namespace host {

const FileCalls* Files = &SystemFiles;

void InstallFileCalls(const FileCalls* calls) {
    Files = calls ? calls : &SystemFiles;
}

} // namespace host

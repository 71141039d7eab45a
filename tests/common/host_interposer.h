// SPDX-License-Identifier: BSD-2-Clause
// One layer between the stream layer and the system's file calls, for every test double of the
// host: it shows each call to a hook before it runs, can fail it or make a write short instead,
// and shows the outcome to a second hook after. The recording host of the unit tests, the fault
// seam of the test builds of the programs and the strict host of the fuzz targets are hooks on it.
//
// It allocates nothing and keeps no state beyond the installed hooks and the identities of the
// last files it created, so it can live inside a program. A create at a name where this process
// created a file before removes that file first: a test process creates a name again and again,
// where the host, which holds each created file until the process ends, would refuse it.
#pragma once

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class HostCall : std::uint8_t { OpenRead, Create, Read, Write, Close, Sync, Probe, Rename };
inline constexpr std::size_t HostCallCount = 8;
inline constexpr std::string_view HostCallNames[HostCallCount] = {
    "openread", "create", "read", "write", "close", "sync", "probe", "rename",
};

struct HostCallSeen {
    HostCall call;
    const char* name;   // the file named by OpenRead, Create, Probe, the source of Rename
    const char* target; // the target of Rename (both the one that never replaces and the one that
                        // replaces its target)
    std::size_t size;   // bytes asked for by Read and Write
};

// What becomes of one call. A call with an error is not made, except a close, which still lets
// the handle go; a short write passes on the first half of its bytes (rounded down) and reports
// that count as its success.
struct HostCallFault {
    int error = 0;
    bool short_write = false;
};

struct HostHooks {
    // Before the call; nullptr: every call runs as it is.
    HostCallFault (*before)(const HostCallSeen& call) = nullptr;
    // After a call that ran (a close with an injected error too), with the outcome its caller
    // is about to get and the bytes it moved; answers the outcome to give instead. nullptr: the
    // outcome stands.
    int (*after)(const HostCallSeen& call, int outcome, std::size_t moved) = nullptr;
};

// Routes host::Files through the hooks (the hooks object must outlive the installation); nullptr
// gives the stream layer the system's calls back.
void InstallHostHooks(const HostHooks* hooks);

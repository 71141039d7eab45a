// SPDX-License-Identifier: BSD-2-Clause
// The host's own value behind a handle: for the host layer's sources, and for tests that look at
// the system's file behind a handle. The layers above never look inside one.
#pragma once

#include "host.h"

namespace host {

constexpr int HandleValue(Handle handle) {
    return static_cast<int>(handle);
}

constexpr Handle HandleFromValue(int value) {
    return static_cast<Handle>(value);
}

} // namespace host

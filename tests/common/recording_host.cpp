// SPDX-License-Identifier: BSD-2-Clause
#include "recording_host.h"

#include <algorithm>

namespace {

// The one instance alive, for the hook, which is a plain function.
RecordingHost* Current = nullptr;

} // namespace

RecordingHost::RecordingHost() {
    static const HostHooks Hooks{.before = Before};
    // Set before the hooks go in, because Before dereferences Current without a check. The
    // destructor goes the other way round: hooks out first, then the pointer cleared.
    Current = this;
    InstallHostHooks(&Hooks);
}

RecordingHost::~RecordingHost() {
    InstallHostHooks(nullptr);
    Current = nullptr;
}

HostCallFault RecordingHost::Before(const HostCallSeen& seen) {
    RecordingHost& host = *Current;
    host.calls_.push_back({seen.call, seen.size, seen.name ? seen.name : ""});
    // The call was recorded just above, so it counts itself: the first call of a kind is
    // occurrence 1. Clear empties the record, so occurrences start again from 1 after it, while
    // the injected faults stay.
    const int occurrence = host.Count(seen.call);
    for (const InjectedFault& fault : host.faults_)
        if (fault.call == seen.call && fault.occurrence == occurrence)
            return {.error = fault.error, .short_write = fault.short_write};
    return {};
}

std::vector<std::size_t> RecordingHost::Sizes(HostCall call) const {
    std::vector<std::size_t> sizes;
    for (const RecordedCall& recorded : calls_)
        if (recorded.call == call)
            sizes.push_back(recorded.size);
    return sizes;
}

int RecordingHost::Count(HostCall call) const {
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(),
                      [call](const RecordedCall& recorded) { return recorded.call == call; }));
}

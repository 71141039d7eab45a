// SPDX-License-Identifier: BSD-2-Clause
// The host hooks of the unit tests: every call the stream layer makes is recorded, and chosen
// calls fail.
#pragma once

#include "host_interposer.h"

#include <cstddef>
#include <string>
#include <vector>

struct RecordedCall {
    HostCall call;
    std::size_t size; // bytes asked for (Read, Write); 0 otherwise
    std::string name; // for the calls on names
};

struct InjectedFault {
    HostCall call;
    int occurrence = 1;       // the n-th call of that kind fails, counted from 1
    int error = 0;            // host error code to answer
    bool short_write = false; // a write takes half of its bytes (see HostCallFault)
};

// Installs itself beneath the stream layer while it lives and puts the system's calls back after.
class RecordingHost {
  public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void Inject(const InjectedFault& fault) { faults_.push_back(fault); }
    const std::vector<RecordedCall>& calls() const { return calls_; }
    // Sizes of the calls of one kind, in order.
    std::vector<std::size_t> Sizes(HostCall call) const;
    int Count(HostCall call) const;
    void Clear() { calls_.clear(); }

  private:
    static HostCallFault Before(const HostCallSeen& seen);

    std::vector<RecordedCall> calls_;
    std::vector<InjectedFault> faults_;
};

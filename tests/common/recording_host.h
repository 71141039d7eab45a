// A host file table for tests: passes every call on to the system's, records what the stream
// layer asked for, and can make a chosen call fail.
#pragma once

#include "host.h"

#include <cstddef>
#include <string>
#include <vector>

enum class HostCall { OpenRead, Create, Read, Write, Close, Sync, Probe, Delete, Rename };

struct RecordedCall {
    HostCall call;
    std::size_t size; // bytes asked for (Read, Write); 0 otherwise
    std::string name; // for the calls on names
};

struct InjectedFault {
    HostCall call;
    int occurrence = 1; // the n-th call of that kind fails, counted from 1
    int error = 0;      // host error code to answer; 0 with short_count: a short write
    bool short_write = false;
    std::size_t short_count = 0; // bytes a short write takes
};

// Installs itself as host::Files while it lives and puts the system's table back after.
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

    // The one instance alive, for the table's plain functions.
    static RecordingHost* current;
    // Records the call; answers the fault that applies to it, or nullptr.
    const InjectedFault* Note(HostCall call, std::size_t size, const char* name);

  private:
    std::vector<RecordedCall> calls_;
    std::vector<InjectedFault> faults_;
};

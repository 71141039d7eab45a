#include "recording_host.h"

#include <algorithm>

RecordingHost* RecordingHost::current = nullptr;

namespace {

const host::FileCalls& System = host::SystemFiles;

const InjectedFault* Note(HostCall call, std::size_t size = 0, const char* name = nullptr) {
    return RecordingHost::current->Note(call, size, name);
}

int OpenRead(const char* name, host::Handle* handle) {
    if (auto* fault = Note(HostCall::OpenRead, 0, name))
        return fault->error;
    return System.OpenRead(name, handle);
}

int Create(const char* name, host::Handle* handle) {
    if (auto* fault = Note(HostCall::Create, 0, name))
        return fault->error;
    return System.Create(name, handle);
}

int Read(host::Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    if (auto* fault = Note(HostCall::Read, size))
        return fault->error;
    return System.Read(handle, buffer, size, got);
}

int Write(host::Handle handle, const unsigned char* bytes, std::size_t count,
          std::size_t* written) {
    if (auto* fault = Note(HostCall::Write, count)) {
        if (!fault->short_write)
            return fault->error;
        std::size_t taken = std::min(fault->short_count, count);
        System.Write(handle, bytes, taken, written);
        return 0;
    }
    return System.Write(handle, bytes, count, written);
}

int Close(host::Handle handle) {
    if (auto* fault = Note(HostCall::Close)) {
        System.Close(handle);
        return fault->error;
    }
    return System.Close(handle);
}

int Sync(host::Handle handle) {
    if (auto* fault = Note(HostCall::Sync))
        return fault->error;
    return System.Sync(handle);
}

int Probe(const char* name) {
    if (auto* fault = Note(HostCall::Probe, 0, name))
        return fault->error;
    return System.ProbeRegularFile(name);
}

int Delete(const char* name) {
    if (auto* fault = Note(HostCall::Delete, 0, name))
        return fault->error;
    return System.Delete(name);
}

int Rename(const char* from, const char* to) {
    if (auto* fault = Note(HostCall::Rename, 0, from))
        return fault->error;
    return System.RenameNoReplace(from, to);
}

int RenameOver(const char* from, const char* to) {
    if (auto* fault = Note(HostCall::Rename, 0, from))
        return fault->error;
    return System.RenameOver(from, to);
}

const host::FileCalls RecordingCalls = {
    OpenRead,
    Create,
    Read,
    Write,
    Close,
    Sync,
    System.IsCharDevice,
    Probe,
    Delete,
    Rename,
    RenameOver,
    System.Identify,
    System.CopyPermissions,
};

} // namespace

RecordingHost::RecordingHost() {
    current = this;
    host::InstallFileCalls(&RecordingCalls);
}

RecordingHost::~RecordingHost() {
    host::InstallFileCalls(nullptr);
    current = nullptr;
}

const InjectedFault* RecordingHost::Note(HostCall call, std::size_t size, const char* name) {
    calls_.push_back({call, size, name ? name : ""});
    int occurrence = Count(call);
    for (const InjectedFault& fault : faults_)
        if (fault.call == call && fault.occurrence == occurrence)
            return &fault;
    return nullptr;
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

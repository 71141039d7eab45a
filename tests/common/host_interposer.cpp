// SPDX-License-Identifier: BSD-2-Clause
#include "host_interposer.h"

#include "handle_value.h"

#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Constant-initialized, like the reference below, so an install made by another object's static
// constructor before main is not undone when this file's own start-up runs.
const HostHooks* Hooks = nullptr;
// The functions below call down through this table and not through the installed one, which would
// lead straight back into them.
const host::FileCalls& System = host::SystemFiles;

HostCallFault Before(const HostCallSeen& seen) {
    return Hooks && Hooks->before ? Hooks->before(seen) : HostCallFault{};
}

// The hook's answer replaces the outcome the caller gets. Calls that carry no data leave moved at
// 0.
int After(const HostCallSeen& seen, int outcome, std::size_t moved = 0) {
    return Hooks && Hooks->after ? Hooks->after(seen, outcome, moved) : outcome;
}

int OpenRead(const char* name, host::Handle* handle) {
    const HostCallSeen seen{HostCall::OpenRead, name, nullptr, 0};
    // An injected error returns ahead of both the system call and After, so the after hook never
    // sees this call and the caller's handle stays untouched.
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    return After(seen, System.OpenRead(name, handle));
}

// The files created through the interposer, the latest last. A run creates a name once; a test
// process or a fuzz target creates the same name again and again, where the host would find the
// file it holds until the process ends and refuse to replace it. So a file that this process
// created is removed before a create at its name.
host::FileIdentity CreatedHere[16];
// Counts files noted, not slots in use. The slot is the remainder by 16, so the seventeenth file
// overwrites slot 0 and the first file is no longer recognized.
std::size_t CreatedCount;

// Compares device and inode rather than names, so a file that someone else put at the name is left
// alone. lstat looks at a symbolic link itself, not at the file behind it.
void RemoveIfCreatedHere(const char* name) {
    struct stat status;
    if (lstat(name, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    for (const host::FileIdentity& created : CreatedHere) {
        if (created.device == status.st_dev && created.inode == status.st_ino) {
            unlink(name);
            return;
        }
    }
}

// Takes the identity from the open handle. A rename keeps device and inode, so a file created
// under one name is still recognized under its next one.
void NoteCreatedHere(host::Handle handle) {
    struct stat status;
    if (fstat(host::HandleValue(handle), &status) == 0 && S_ISREG(status.st_mode))
        CreatedHere[CreatedCount++ % std::size(CreatedHere)] = {status.st_dev, status.st_ino};
}

int Create(const char* name, host::Handle* handle) {
    const HostCallSeen seen{HostCall::Create, name, nullptr, 0};
    // The hook runs before the old file is removed, so a create that is made to fail leaves what
    // stood at the name.
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    RemoveIfCreatedHere(name);
    int outcome = System.Create(name, handle);
    // Noted on the system's own outcome, before the after hook can change it, because the file
    // exists by then.
    if (outcome == 0)
        NoteCreatedHere(*handle);
    return After(seen, outcome);
}

int Read(host::Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    const HostCallSeen seen{HostCall::Read, nullptr, nullptr, size};
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    int outcome = System.Read(handle, buffer, size, got);
    // The count behind got is read only after a success; a failed read reports 0 bytes moved.
    return After(seen, outcome, outcome == 0 ? *got : 0);
}

int Write(host::Handle handle, const unsigned char* bytes, std::size_t count,
          std::size_t* written) {
    const HostCallSeen seen{HostCall::Write, nullptr, nullptr, count};
    HostCallFault fault = Before(seen);
    if (fault.error != 0)
        return fault.error;
    // With short_write a request for 7 bytes passes on 3, and a request for 1 passes on 0. The
    // hooks still see the full request in seen.size.
    int outcome = System.Write(handle, bytes, fault.short_write ? count / 2 : count, written);
    return After(seen, outcome, outcome == 0 ? *written : 0);
}

int Close(host::Handle handle) {
    const HostCallSeen seen{HostCall::Close, nullptr, nullptr, 0};
    HostCallFault fault = Before(seen);
    // Unlike the other calls there is no early return: the handle is released first, and then an
    // injected error takes the place of the real outcome.
    int outcome = System.Close(handle);
    return After(seen, fault.error != 0 ? fault.error : outcome);
}

int Sync(host::Handle handle) {
    const HostCallSeen seen{HostCall::Sync, nullptr, nullptr, 0};
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    return After(seen, System.Sync(handle));
}

// Has no HostCall kind, so it goes straight to the system: no hook sees it, counts it or can fail
// it. The same holds for the other plain forwards below.
bool IsCharDevice(host::Handle handle) {
    return System.IsCharDevice(handle);
}

int Probe(const char* name) {
    const HostCallSeen seen{HostCall::Probe, name, nullptr, 0};
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    return After(seen, System.ProbeRegularFile(name));
}

int HoldFile(const char* name) {
    return System.HoldFile(name);
}

int CheckReplaceable(const char* name) {
    return System.CheckReplaceable(name);
}

int Rename(const char* from, const char* to) {
    const HostCallSeen seen{HostCall::Rename, from, to, 0};
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    return After(seen, System.RenameNoReplace(from, to));
}

// Reports the same kind as Rename, so a hook that counts renames numbers both sorts in one
// sequence and cannot tell them apart.
int RenameOver(const char* from, const char* to) {
    const HostCallSeen seen{HostCall::Rename, from, to, 0};
    if (HostCallFault fault = Before(seen); fault.error != 0)
        return fault.error;
    return After(seen, System.RenameOver(from, to));
}

int Identify(const char* name, host::FileIdentity* identity) {
    return System.Identify(name, identity);
}

int CopyPermissions(const char* from_name, host::Handle to) {
    return System.CopyPermissions(from_name, to);
}

int LimitPermissions(const char* from_name, host::Handle to) {
    return System.LimitPermissions(from_name, to);
}

constexpr host::FileCalls InterposedCalls = {
    .OpenRead = OpenRead,
    .Create = Create,
    .Read = Read,
    .Write = Write,
    .Close = Close,
    .Sync = Sync,
    .IsCharDevice = IsCharDevice,
    .ProbeRegularFile = Probe,
    .HoldFile = HoldFile,
    .CheckReplaceable = CheckReplaceable,
    .RenameNoReplace = Rename,
    .RenameOver = RenameOver,
    .Identify = Identify,
    .CopyPermissions = CopyPermissions,
    .LimitPermissions = LimitPermissions,
};

} // namespace

void InstallHostHooks(const HostHooks* hooks) {
    // Set before the table goes in, so that the first call routed here already finds its hooks.
    Hooks = hooks;
    host::InstallFileCalls(hooks ? &InterposedCalls : nullptr);
}

// SPDX-License-Identifier: BSD-2-Clause
#include "file_names.h"

#include "failure_record.h"
#include "host.h"
#include "host_errors.h"

namespace {

// Host calls need NUL-terminated names; arguments arrive as views. One text serves every call,
// each name in turn.
NameText Scratch;

const NameText& Terminated(NameText& scratch, std::string_view name) {
    scratch.Assign(name.substr(0, name.find('\0')));
    return scratch;
}

} // namespace

// A probe's failure is its answer, not the run's: PendingError stays as it was.
bool FileExists(std::string_view name) {
    const NameText& probe = Terminated(Scratch, name);
    return !probe.Empty() && !probe.Overlong() &&
           host::Files->ProbeRegularFile(probe.CString()) == 0;
}

void TakeInput(std::string_view name) {
    const NameText& input = Terminated(Scratch, name);
    if (!input.Overlong())
        host::TakeInput(input.CString());
}

namespace {

// A host call on one name whose failure is the run's: recorded in PendingError.
void RecordNamedCall(std::string_view name, int (*call)(const char* name)) {
    if (PendingError != 0)
        return;
    const NameText& terminated = Terminated(Scratch, name);
    int error = terminated.Overlong() ? host::NameTooLong : call(terminated.CString());
    if (error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::Open);
}

} // namespace

void HoldFile(std::string_view name) {
    RecordNamedCall(name, host::Files->HoldFile);
}

void CheckReplaceable(std::string_view name) {
    RecordNamedCall(name, host::Files->CheckReplaceable);
}

PathParts PartsOf(std::string_view path) {
    std::size_t name_start = path.find_last_of(host::PathSeparators);
    name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
    std::size_t dot = path.find('.', name_start);
    if (dot == std::string_view::npos)
        dot = path.size();
    // The name and extension are cut to the host's capacities, as the host itself cuts them. A
    // cut directory part would name another directory: one that does not fit is marked overlong
    // instead, so that every call on a name built from it fails.
    // Both positions lie within the path, so the parts are cut with calls that cannot fail: a
    // substr at a position the compiler cannot bound links the C++ library's exceptions, and
    // with them a larger image that every run maps and starts.
    std::string_view dir = path.substr(0, name_start);
    std::string_view name = path;
    name.remove_prefix(name_start);
    std::string_view ext = path;
    ext.remove_prefix(dot);
    return {.dir = dir,
            .name = name.substr(0, dot - name_start).substr(0, host::NamePartLimit),
            .ext = ext.substr(0, host::ExtPartLimit),
            .dir_overlong = dir.size() > host::DirPartLimit};
}

void SplitPath(std::string_view path, NameText& dir_part, NameText& name_part, NameText& ext_part) {
    const PathParts parts = PartsOf(path);
    dir_part.Assign(parts.dir);
    if (parts.dir_overlong)
        dir_part.MarkOverlong();
    name_part.Assign(parts.name);
    ext_part.Assign(parts.ext);
}

namespace {

using RenameCall = int (*)(const char* from, const char* to);

void Rename(TextStream& stream, std::string_view new_name, RenameCall call) {
    const NameText& target = Terminated(Scratch, new_name);
    int error = 0;
    if (stream.BoundName.Overlong() || target.Overlong())
        error = host::NameTooLong;
    else
        error = call(stream.BoundName.CString(), target.CString());
    if (error == 0) {
        stream.BoundName.Assign(target.View());
        return;
    }
    PendingError = ErrorNumberForHostError(error, HostAction::Open);
}

} // namespace

void RenameTo(TextStream& stream, std::string_view new_name) {
    Rename(stream, new_name, host::Files->RenameNoReplace);
}

void RenameOver(TextStream& stream, std::string_view new_name) {
    Rename(stream, new_name, host::Files->RenameOver);
}

namespace {

bool Identify(std::string_view name, host::FileIdentity* identity) {
    const NameText& terminated = Terminated(Scratch, name);
    return !terminated.Overlong() && host::Files->Identify(terminated.CString(), identity) == 0;
}

} // namespace

bool SameFile(std::string_view name, std::string_view other_name) {
    host::FileIdentity a{}, b{};
    return Identify(name, &a) && Identify(other_name, &b) && a.device == b.device &&
           a.inode == b.inode;
}

bool OpenUnlessInput(TextWriter& stream, std::string_view input_name) {
    if (!host::CreateSparesTheInput && SameFile(input_name, stream.BoundName.View()))
        return false;
    const ErrorNumber before = PendingError;
    OpenForWriting(stream);
    if (!host::CreateSparesTheInput || PendingError == before ||
        !SameFile(input_name, stream.BoundName.View()))
        return true;
    PendingError = before; // the create's failure was the answer
    return false;
}

namespace {

using PermissionsCall = int (*)(const char* from_name, host::Handle to);

void GivePermissions(std::string_view from_name, TextWriter& stream, PermissionsCall call) {
    if (PendingError != 0)
        return;
    if (stream.state != StreamState::Writing || stream.driver != StreamDriver::File) {
        PendingError = ErrorNotOpenForWriting;
        return;
    }
    const NameText& from = Terminated(Scratch, from_name);
    if (int error = call(from.CString(), stream.handle); error != 0)
        PendingError = ErrorNumberForHostError(error, HostAction::Open);
}

} // namespace

void CopyPermissions(std::string_view from_name, TextWriter& stream) {
    GivePermissions(from_name, stream, host::Files->CopyPermissions);
}

void LimitPermissions(std::string_view from_name, TextWriter& stream) {
    GivePermissions(from_name, stream, host::Files->LimitPermissions);
}

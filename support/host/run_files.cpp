// SPDX-License-Identifier: BSD-2-Clause
#include "run_files.h"

#include <array>
#include <cstring>

namespace host::run_files {
namespace {

constexpr std::size_t NameSize = PathLimit + 1;

// The records are small and lie together, apart from their names, and all of it is zero at the
// start: nothing of a table is touched before the first file of its kind, and a look-up reads one
// page of records, and the name of an accepted file only when its length matches. The records are
// laid into the program's data, zero as they are, beside the input's record and data the start-up
// has written, so that a run's first accepted, held and created files map no page of their own:
// in the zeroed memory each table would take a page, and one that is read first takes two faults
// (a page of zeros, then a copy to write). Their names, a page each, lie apart.
struct AcceptedEntry {
    bool in_use;
    std::size_t length;
    AcceptedFile file;
};

[[gnu::section(".data")]] std::array<AcceptedEntry, AcceptedRoom> Accepted;
std::array<std::array<char, NameSize>, AcceptedRoom> AcceptedNames;
[[gnu::section(".data")]] std::array<CreatedFile, CreatedRoom> Created;
std::array<std::array<char, NameSize>, CreatedRoom> CreatedNames;

struct HeldEntry {
    bool in_use;
    SystemValue value;
};
[[gnu::section(".data")]] std::array<HeldEntry, HeldRoom> Held;

// No file belongs to the user id -1, which the system's calls take for "no user". The record is
// laid into the program with that value, beside data the start-up has written, so that taking the
// input maps no page of its own.
constexpr std::uint32_t NoOwner = static_cast<std::uint32_t>(-1);
constinit InputFile TheInput = {
    .taken = false, .accepted = false, .value = 0, .identity = {0, 0}, .owner = {NoOwner, NoOwner}};

bool HoldsName(const AcceptedEntry& entry, const char* name, std::size_t length) {
    std::size_t slot = static_cast<std::size_t>(&entry - Accepted.data());
    return entry.in_use && entry.length == length &&
           std::memcmp(AcceptedNames[slot].data(), name, length) == 0;
}

void Close(AcceptedEntry& entry) {
    if (entry.file.opened) {
        if (TheInput.accepted && TheInput.value == entry.file.value)
            TheInput.accepted = false;
        CloseSystemValue(entry.file.value);
    }
    entry.in_use = false;
}

bool Free(const CreatedFile& file) {
    return !file.noted && !file.writing && !file.private_mode;
}

void StopNoting(CreatedFile& file) {
    if (file.owns_directory)
        CloseSystemValue(file.directory);
    file.owns_directory = false;
    file.noted = false;
}

} // namespace

const InputFile* Input() {
    return TheInput.taken ? &TheInput : nullptr;
}

void Forget(const char* name) {
    std::size_t length = std::strlen(name);
    for (AcceptedEntry& entry : Accepted)
        if (HoldsName(entry, name, length))
            Close(entry);
}

bool KeepAccepted(const char* name, const AcceptedFile& file) {
    Forget(name);
    std::size_t length = std::strlen(name);
    AcceptedEntry* slot = nullptr;
    for (AcceptedEntry& entry : Accepted)
        if (!entry.in_use && !slot)
            slot = &entry;
    if (!slot || length >= NameSize) {
        if (file.opened)
            CloseSystemValue(file.value);
        return false;
    }
    std::memcpy(AcceptedNames[static_cast<std::size_t>(slot - Accepted.data())].data(), name,
                length + 1);
    slot->length = length;
    slot->file = file;
    slot->in_use = true;
    return true;
}

AcceptedFile* AcceptedAs(const char* name) {
    std::size_t length = std::strlen(name);
    for (AcceptedEntry& entry : Accepted)
        if (HoldsName(entry, name, length))
            return &entry.file;
    return nullptr;
}

void HoldUntilExit(SystemValue value) {
    for (HeldEntry& held : Held) {
        if (!held.in_use) {
            held = {true, value};
            return;
        }
    }
    CloseSystemValue(value);
}

CreatedFile* RoomForCreated() {
    for (CreatedFile& file : Created)
        if (file.noted && !StillAtItsName(file))
            StopNoting(file);
    for (CreatedFile& file : Created) {
        if (Free(file)) {
            file = CreatedFile{};
            return &file;
        }
    }
    return nullptr;
}

namespace {

std::size_t SlotOf(const CreatedFile& file) {
    return static_cast<std::size_t>(&file - Created.data());
}

} // namespace

bool NoteName(CreatedFile& file, const char* name) {
    std::size_t length = std::strlen(name);
    if (length >= NameSize)
        return false;
    std::memcpy(CreatedNames[SlotOf(file)].data(), name, length + 1);
    return true;
}

const char* NameOf(const CreatedFile& file) {
    return CreatedNames[SlotOf(file)].data();
}

CreatedFile* CreatedNamed(const char* name) {
    for (CreatedFile& file : Created)
        if (file.noted && std::strcmp(NameOf(file), name) == 0)
            return &file;
    return nullptr;
}

CreatedFile* CreatedWithIdentity(const FileIdentity& identity) {
    for (CreatedFile& file : Created)
        if (file.noted && SameFile(file.identity, identity))
            return &file;
    return nullptr;
}

CreatedFile* WrittenThrough(Handle writer) {
    for (CreatedFile& file : Created)
        if (file.writing && file.writer == writer)
            return &file;
    return nullptr;
}

void Renamed(CreatedFile& file) {
    StopNoting(file);
}

void WriterClosed(Handle writer) {
    if (CreatedFile* file = WrittenThrough(writer))
        file->writing = false;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

bool MayRemove(const DirectoryFacts& directory, std::uint32_t file_owner,
               std::uint32_t running_user) {
    if (!directory.only_owners_remove)
        return true;
    const InputFile* input = Input();
    return file_owner == running_user || file_owner == directory.owner ||
           (input && file_owner == input->owner.user);
}

const FileOwner* OtherUsersInput(std::uint32_t running_user) {
    const InputFile* input = Input();
    return input && input->owner.user != running_user ? &input->owner : nullptr;
}

bool MayAcceptForInputOwner(const ProbedFile& file, const FileOwner& input_owner) {
    if (!file.others_may_place || file.owner.user == input_owner.user)
        return true;
    if (file.has_access_list)
        return false;
    return file.others_may_read || (file.owner.group == input_owner.group && file.group_may_read);
}

} // namespace host::run_files

namespace host {

void TakeInput(const char* name) {
    const run_files::AcceptedFile* file = run_files::AcceptedAs(name);
    if (!file)
        return;
    run_files::TheInput = {.taken = true,
                           .accepted = file->opened,
                           .value = file->value,
                           .identity = file->identity,
                           .owner = file->owner};
}

void RemoveCreatedFiles() {
    for (run_files::CreatedFile& file : run_files::Created) {
        if (!file.noted)
            continue;
        run_files::RemoveFromItsName(file);
        run_files::StopNoting(file);
    }
}

} // namespace host

// SPDX-License-Identifier: BSD-2-Clause
#include "volume_features.h"

#include "kit_files.h"
#include "scratch_directory.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A user no test file belongs to, and the access list that names it: the list's header, then
// the owner, the named user, the owner's group, the mask and others, each as a tag, its
// permissions and an id (little-endian), as the kernel takes system.posix_acl_access.
constexpr unsigned OtherOwner = 65534;

// Appends each field byte by byte, so neither the host's byte order nor struct padding matters: a
// header of 4 bytes and five entries of 2 + 2 + 4 make 44 bytes.
std::string AccessListNamingAnotherUser() {
    std::string list;
    auto put = [&list](std::uint32_t value, int bytes) {
        // The lowest byte goes first: OtherOwner, 65534 or 0xFFFE, put as 4 bytes becomes FE FF 00
        // 00.
        for (int i = 0; i < bytes; ++i)
            list.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(2, 4); // version
    const struct {
        std::uint16_t tag, permissions;
        // Only the named user's entry has a real id; the others carry 0xFFFFFFFF, the kernel's
        // undefined id.
        std::uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 4, OtherOwner},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x10, 4, 0xFFFFFFFF},
                   {0x20, 4, 0xFFFFFFFF}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return list;
}

// Tries one feature in the directory and judges by the outcome. Features that need the probe's
// name free, or do not use it, have branches of their own; the rest share the file written in the
// last branch.
bool Tried(const std::string& directory, VolumeFeature feature) {
    const std::string probe = directory + "/.volume-probe";
    const std::string second = directory + "/.volume-probe-2";
    // mkfifo, mknod, symlink and link fail on a name that exists, so a leftover would make a
    // feature look missing.
    unlink(probe.c_str());
    unlink(second.c_str());
    bool has = false;
    if (feature == VolumeFeature::Fifos) {
        has = mkfifo(probe.c_str(), 0600) == 0;
    } else if (feature == VolumeFeature::DeviceNodes) {
        has = mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    } else if (feature == VolumeFeature::SymbolicLinks) {
        has = symlink("target", probe.c_str()) == 0;
    } else if (feature == VolumeFeature::ReplaceInOneStep) {
        struct statfs volume;
        // Nothing is replaced here: the volume's type decides, and a failed statfs counts as
        // lacking the feature.
        has = statfs(directory.c_str(), &volume) == 0 && volume.f_type != FUSE_SUPER_MAGIC;
    } else if (feature == VolumeFeature::NamesListedAsCreated) {
        WriteFile(directory + "/.Volume-Probe", "probe");
        // Opening the name would also succeed where case is ignored, so the listing is searched
        // for the exact spelling.
        for (const std::string& name : EntryNames(directory))
            has = has || name == ".Volume-Probe";
        unlink((directory + "/.Volume-Probe").c_str());
    } else {
        WriteFile(probe, "probe");
        struct stat status {};
        switch (feature) {
        case VolumeFeature::Owners:
            // A volume may accept the chown and drop the owner, so stat reads back what was kept.
            has = chown(probe.c_str(), OtherOwner, OtherOwner) == 0 &&
                  stat(probe.c_str(), &status) == 0 && status.st_uid == OtherOwner;
            break;
        case VolumeFeature::Modes:
            // Two modes are tried because a volume that shows one fixed mode could match by
            // chance: a fixed 0640 passes the first check and fails the one for 0604.
            has = chmod(probe.c_str(), 0640) == 0 && stat(probe.c_str(), &status) == 0 &&
                  (status.st_mode & 07777) == 0640 && chmod(probe.c_str(), 0604) == 0 &&
                  stat(probe.c_str(), &status) == 0 && (status.st_mode & 07777) == 0604;
            break;
        case VolumeFeature::AccessLists: {
            const std::string list = AccessListNamingAnotherUser();
            constexpr char Attribute[] = "system.posix_acl_access";
            // Size 0 asks only for the attribute's length. That it is there is enough; its bytes
            // are not compared.
            has = setxattr(probe.c_str(), Attribute, list.data(), list.size(), 0) == 0 &&
                  getxattr(probe.c_str(), Attribute, nullptr, 0) > 0;
            break;
        }
        case VolumeFeature::HardLinks:
            has = link(probe.c_str(), second.c_str()) == 0;
            break;
        default:
            break;
        }
    }
    // A volume that refuses a FIFO may still leave something at the name.
    unlink(probe.c_str());
    unlink(second.c_str());
    return has;
}

// Meant for a feature already found missing. Two features have a second reason, since without root
// WhyVolumeLacks counts them as missing without a try.
const char* Reason(VolumeFeature feature) {
    switch (feature) {
    case VolumeFeature::Owners:
        return geteuid() == 0 ? "the volume keeps no owners"
                              : "giving a file to another user needs root";
    case VolumeFeature::Modes:
        return "the volume keeps no permission bits";
    case VolumeFeature::AccessLists:
        return "the volume keeps no access lists";
    case VolumeFeature::SymbolicLinks:
        return "the volume has no symbolic links";
    case VolumeFeature::HardLinks:
        return "the volume has no hard links";
    case VolumeFeature::Fifos:
        return "the volume has no FIFOs";
    case VolumeFeature::DeviceNodes:
        return geteuid() == 0 ? "the volume has no device nodes"
                              : "making a device node needs root";
    case VolumeFeature::ReplaceInOneStep:
        return "the volume is FUSE's, whose daemon may replace a file in two steps";
    case VolumeFeature::NamesListedAsCreated:
        return "the volume lists every name in small letters";
    }
    return "the volume lacks what the test needs";
}

} // namespace

const char* WhyVolumeLacks(VolumeFeature feature) {
    // What a process learnt of each feature: 0 not yet asked, 1 there, 2 missing.
    static int known[static_cast<int>(VolumeFeature::NamesListedAsCreated) + 1];
    // The table is sized by the last enumerator, so NamesListedAsCreated must stay last or the
    // size must change with it.
    int& answer = known[static_cast<int>(feature)];
    if (answer == 0) {
        const bool needs_root =
            feature == VolumeFeature::Owners || feature == VolumeFeature::DeviceNodes;
        ScratchDirectory probe;
        // Both outcomes are stored, so a missing feature is not tried again either.
        answer = (!needs_root || geteuid() == 0) && Tried(probe.path(), feature) ? 1 : 2;
    }
    return answer == 1 ? nullptr : Reason(feature);
}

namespace {

// Changes only A to Z, whatever the locale; the bytes of a multi-byte UTF-8 character pass
// unchanged.
std::string InSmallLetters(std::string name) {
    for (char& c : name)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

} // namespace

std::vector<std::string> AsListed(std::vector<std::string> names) {
    if (!WhyVolumeLacks(VolumeFeature::NamesListedAsCreated))
        return names;
    for (std::string& name : names)
        name = InSmallLetters(name);
    // Small letters can change the order: "B", "a" is sorted by bytes, but "b", "a" is not. Where
    // names are listed as created, the caller's order is returned as it is.
    std::sort(names.begin(), names.end());
    return names;
}

TreeContents AsListed(const TreeContents& files) {
    if (!WhyVolumeLacks(VolumeFeature::NamesListedAsCreated))
        return files;
    TreeContents listed;
    // Names that differ only in case fall together, and the later in map order wins: of "A" and
    // "a", the bytes of "a" stay.
    for (const auto& [name, bytes] : files)
        listed[InSmallLetters(name)] = bytes;
    return listed;
}

bool VolumeFoldsCase(const std::string& directory) {
    const std::string probe = directory + "/.case-probe";
    WriteFile(probe, "probe");
    struct stat status;
    // The file is made in small letters and looked up in capitals, so only a lookup that ignores
    // case finds it.
    const bool folds = stat((directory + "/.CASE-PROBE").c_str(), &status) == 0;
    unlink(probe.c_str());
    return folds;
}

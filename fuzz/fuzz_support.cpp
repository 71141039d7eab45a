// SPDX-License-Identifier: BSD-2-Clause
#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string ScratchDirectory;
int PreviousDirectory = -1;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDirectory, ignored);
}

const std::string& Scratch() {
    if (ScratchDirectory.empty()) {
        // A file system in memory when there is one: creating and truncating files on a disk
        // costs more than the run itself.
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/tools-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("tools-fuzz: cannot make a private directory");
            std::abort();
        }
        ScratchDirectory = pattern;
        std::atexit(RemoveScratch);
        __sanitizer_set_death_callback(RemoveScratch);
    }
    return ScratchDirectory;
}

[[noreturn]] void HostCallFailed(const char* call, int error) {
    LeaveScratch();
    RemoveScratch();
    std::fprintf(stderr, "tools-fuzz: host call %s failed: %s\n", call, std::strerror(error));
    std::abort();
}

Transfers Seen;
// A bound on the record, so that a target which keeps it across inputs stops within seconds with
// its cause named, instead of running out of memory after minutes. An input of the 4096 bytes the
// runs allow, copied through one-byte buffers, makes some ten thousand transfers; this is 16 MiB
// of record, below the largest single allocation the bounded runs allow.
constexpr std::size_t MostTransfersSeen = std::size_t{1} << 20;

// Every call that failed or wrote short ends the run as a crash.
int CheckOutcome(const HostCallSeen& call, int outcome, std::size_t moved) {
    const std::string_view name = HostCallNames[static_cast<std::size_t>(call.call)];
    if (outcome != 0)
        HostCallFailed(name.data(), outcome);
    if (call.call == HostCall::Write && moved != call.size)
        HostCallFailed("write (short)", ENOSPC);
    if (call.call == HostCall::Read || call.call == HostCall::Write) {
        if (Seen.size() == MostTransfersSeen) {
            std::fprintf(stderr,
                         "tools-fuzz: %zu transfers recorded for one input: the target "
                         "does not call BeginInput\n",
                         Seen.size());
            std::abort();
        }
        Seen.emplace_back(call.call, call.size);
    }
    return 0;
}

void HexDump(const char* label, std::string_view bytes) {
    constexpr std::size_t Shown = 512;
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < Shown; ++i)
        std::fprintf(stderr, "%s%02X", i % 32 == 0 ? "\n  " : " ",
                     static_cast<unsigned char>(bytes[i]));
    std::fprintf(stderr, "%s\n", bytes.size() > Shown ? "\n  ..." : "");
}

} // namespace

std::string ScratchFile(std::string_view name) {
    return Scratch() + "/" + std::string(name);
}

void EnterScratch() {
    PreviousDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (PreviousDirectory < 0 || chdir(Scratch().c_str()) != 0) {
        std::perror("tools-fuzz: cannot enter the private directory");
        std::abort();
    }
}

void LeaveScratch() {
    if (PreviousDirectory < 0)
        return;
    if (fchdir(PreviousDirectory) != 0)
        std::perror("tools-fuzz: cannot go back to the previous directory");
    close(PreviousDirectory);
    PreviousDirectory = -1;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "tools-fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool FileIsThere(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

void InstallStrictHost() {
    static constexpr HostHooks Strict{.after = CheckOutcome};
    InstallHostHooks(&Strict);
}

void BeginInput() {
    // clear() keeps the capacity, so the inputs after the longest one allocate nothing for it.
    Seen.clear();
}

Transfers TakeTransfers() {
    return std::exchange(Seen, {});
}

void ReportMismatch(const char* what, std::string_view input, std::string_view expected,
                    std::string_view actual) {
    LeaveScratch();
    RemoveScratch();
    std::fprintf(stderr, "tools-fuzz: %s differs from the model\n", what);
    HexDump("input", input);
    HexDump("expected", expected);
    HexDump("actual", actual);
    std::abort();
}

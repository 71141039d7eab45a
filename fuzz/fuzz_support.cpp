// SPDX-License-Identifier: BSD-2-Clause
#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <utility>

namespace {

ScratchDirectory* Private = nullptr;
int PreviousDirectory = -1;

void RemoveScratch() {
    if (Private)
        Private->Remove();
}

// Ends the input as a crash, the private directory removed first: libFuzzer ends the process
// without running destructors. A file call of the kit that failed ends it so too.
[[noreturn]] void Crash(const std::string& message) {
    LeaveScratch();
    RemoveScratch();
    std::fprintf(stderr, "tools-fuzz: %s\n", message.c_str());
    std::abort();
}

const ScratchDirectory& Scratch() {
    if (!Private) {
        // Made once for the process and removed when it ends, or when a sanitizer ends it.
        static ScratchDirectory directory(ScratchUse::Fuzzing);
        Private = &directory;
        SetKitFailureHandler(Crash);
        __sanitizer_set_death_callback(RemoveScratch);
    }
    return *Private;
}

[[noreturn]] void HostCallFailed(const char* call, int error) {
    Crash(std::string("host call ") + call + " failed: " + std::strerror(error));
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
    return Scratch() / std::string(name);
}

void EnterScratch() {
    PreviousDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (PreviousDirectory < 0 || chdir(Scratch().path().c_str()) != 0) {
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

// SPDX-License-Identifier: BSD-2-Clause
// Shared by the fuzz targets: a private directory for the files a run reads and writes, host hooks
// that make any failing file call a crash, and a way to take bytes off the fuzz input. The models
// of the programs, the scratch directory and the file helpers are the test kit's
// (converter_model.h, scratch_directory.h); a file helper that fails ends the input as a crash.
#pragma once

#include "host_interposer.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Full path of a file in the target's private directory, which is made on first use (a scratch
// directory for fuzzing) and removed with everything in it when the process ends.
std::string ScratchFile(std::string_view name);
// Makes the private directory the current one, for files the code names relatively; the previous
// one comes back with LeaveScratch, so libFuzzer's relative paths keep working.
void EnterScratch();
void LeaveScratch();

// Real files in a private directory give no host call a reason to fail, and a failure would end
// the run through AbortRun, which exits without leaving the input behind for libFuzzer. These
// hooks let every call through and abort on a failure or a short write instead, so the input is
// kept as a crash.
void InstallStrictHost();

// Every target calls this first for each input: it forgets what the strict host recorded for the
// inputs before, so that nothing a target keeps grows from one input to the next.
void BeginInput();

// Reads and writes the strict host saw since the last call (or since BeginInput), with their
// sizes, in order.
using Transfers = std::vector<std::pair<HostCall, std::size_t>>;
Transfers TakeTransfers();

// Prints the input with what was expected and what came out, then aborts.
[[noreturn]] void ReportMismatch(const char* what, std::string_view input,
                                 std::string_view expected, std::string_view actual);

// Takes bytes off the front of the fuzz input.
struct ByteSource {
    std::string_view rest;

    unsigned char Byte() {
        if (rest.empty())
            return 0;
        unsigned char byte = static_cast<unsigned char>(rest.front());
        rest.remove_prefix(1);
        return byte;
    }
    std::string_view Take(std::size_t count) {
        std::string_view taken = rest.substr(0, count);
        rest.remove_prefix(taken.size());
        return taken;
    }
};

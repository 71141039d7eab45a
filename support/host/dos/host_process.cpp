// SPDX-License-Identifier: BSD-2-Clause
// Process services and the break and critical-error vectors, on DOS.
//
// Three vectors are taken for the run (their handlers are in start.S) and put back at its end:
// - 1Bh, the BIOS's break key (Ctrl-Break): raises the console's break-pending flag and nothing
//   else, so a break never interrupts file work;
// - 23h, DOS's break request (a Ctrl-C that DOS found while serving the program): ends the run
//   at once, through DosBreakRequested below;
// - 24h, the critical error: no prompt and no retry; the service fails (code 83) and the device
//   error code is kept for the ErrorNumber (host_errors.cpp).
// Break checking is switched on for the run and put back as it was.
#include "dos_calls.h"
#include "host.h"
#include "run_end.h"
#include "system_io.h"

extern "C" {
// start.S
void DosBreakKeyHandler();
void DosBreakRequestHandler();
void DosCriticalErrorHandler();
// Where DosBreakKeyHandler raises the flag: the offset of an int in the program's segment.
volatile std::uint16_t DosBreakFlagOffset;
// Called by DosBreakRequestHandler.
[[noreturn]] void DosBreakRequested();
}

namespace host {
namespace {

using dos::CallDos;
using dos::Registers;
using dos::Vector;

struct TakenVector {
    std::uint8_t number;
    void (*handler)();
    Vector saved;
};
TakenVector TakenVectors[] = {
    {0x1B, DosBreakKeyHandler, {}},
    {0x23, DosBreakRequestHandler, {}},
    {0x24, DosCriticalErrorHandler, {}},
};
// A break ends the run with this status, as the console's does.
constexpr std::uint8_t BreakExitStatus = 255;
bool VectorsTaken;
std::uint8_t SavedBreakChecking;

} // namespace

// The start-up split the command tail into main's arguments already (command_tail.cpp): bytes
// as typed, in DOS's own code page.
void TakeCommandLine(int*, char***) {}

// DOS opens handles 0 to 4 for every program it starts.
void ClaimStandardHandles() {}

// The BIOS keyboard buffer, emptied keystroke by keystroke (int 16h, AH=01h and AH=00h).
void DiscardTerminalInput(Handle) {
    for (;;) {
        bool empty;
        std::uint16_t ax = 0x0100;
        asm volatile("int $0x16" : "=@ccz"(empty), "+a"(ax) : : "memory");
        if (empty)
            return;
        ax = 0x0000;
        asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    }
}

void WriteAllBytes(Handle handle, const unsigned char* bytes, std::size_t count) {
    std::size_t written = 0;
    (void)system_io::WriteAll(handle, bytes, count, &written);
}

void ExitProcess(int status) {
    Registers r{};
    r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
    CallDos(r);
    __builtin_unreachable();
}

void InstallBreakHandler(volatile std::sig_atomic_t* break_flag) {
    DosBreakFlagOffset = dos::Offset(break_flag);
    Registers r{};
    r.ax = 0x3300; // get break checking
    CallDos(r);
    SavedBreakChecking = static_cast<std::uint8_t>(r.dx & 0xFF);
    r = {};
    r.ax = 0x3301;
    r.dx = 1;
    CallDos(r);
    for (TakenVector& taken : TakenVectors) {
        taken.saved = dos::GetVector(taken.number);
        dos::SetVector(taken.number, {dos::ProgramSegment(),
                                      dos::Offset(reinterpret_cast<void*>(taken.handler))});
    }
    VectorsTaken = true;
}

void RestoreHandlers() {
    if (!VectorsTaken)
        return;
    VectorsTaken = false;
    for (TakenVector& taken : TakenVectors)
        dos::SetVector(taken.number, taken.saved);
    Registers r{};
    r.ax = 0x3301;
    r.dx = SavedBreakChecking;
    CallDos(r);
}

} // namespace host

// DOS's break request (int 23h, start.S): the run ends at once, without a text of its own. It
// may come in the middle of the file work, so what the run created goes first, as after a
// failure.
void DosBreakRequested() {
    host::RemoveCreatedFiles();
    EndRunFromBelow(host::BreakExitStatus);
}

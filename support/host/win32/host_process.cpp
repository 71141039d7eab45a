// SPDX-License-Identifier: BSD-2-Clause
// Terminal and process services, on Win32.
#include "handle_table.h"
#include "host.h"
#include "system_io.h"

#include <windows.h>

namespace host {
namespace {

volatile std::sig_atomic_t* BreakFlag;
bool HandlerInstalled;

// Runs on a thread of its own that the system starts for the event: it only raises the flag,
// which the console acts on at its next write.
BOOL WINAPI OnControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console, logging off: the system's own handling
    if (BreakFlag)
        *BreakFlag = 1;
    return TRUE;
}

} // namespace

void ClaimStandardHandles() {
    constexpr DWORD Standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : Standard) {
        HANDLE handle = ::GetStdHandle(which);
        if (handle && handle != INVALID_HANDLE_VALUE)
            continue;
        DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
        HANDLE null_device = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (null_device != INVALID_HANDLE_VALUE)
            ::SetStdHandle(which, null_device);
    }
}

void DiscardTerminalInput(Handle handle) {
    HANDLE input = table::SystemHandle(handle);
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode))
        ::FlushConsoleInputBuffer(input);
}

// A console takes the bytes as any file does; the console layer paints through the screen roles.
void WriteAllBytes(Handle handle, const unsigned char* bytes, std::size_t count) {
    std::size_t written = 0;
    (void)system_io::WriteAll(handle, bytes, count, &written);
}

void ExitProcess(int status) {
    ::ExitProcess(static_cast<UINT>(status));
}

void InstallBreakHandler(volatile std::sig_atomic_t* break_flag) {
    BreakFlag = break_flag;
    HandlerInstalled = ::SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
}

void RestoreHandlers() {
    if (!HandlerInstalled)
        return;
    HandlerInstalled = false;
    ::SetConsoleCtrlHandler(OnControlEvent, FALSE);
}

} // namespace host

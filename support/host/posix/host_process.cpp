// SPDX-License-Identifier: BSD-2-Clause
#include "handle_value.h"
#include "host.h"
#include "system_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

struct sigaction SavedBreakAction;
struct sigaction SavedPipeAction;
struct sigaction SavedFileSizeAction;
bool HandlersInstalled;
volatile std::sig_atomic_t* BreakFlag;

void OnBreak(int) {
    if (BreakFlag)
        *BreakFlag = 1;
}

} // namespace

void ClaimStandardHandles() {
    // Going up from 0, a closed handle is always the lowest free number, which the open takes.
    for (Handle handle : {StandardInputHandle, StandardOutputHandle, StandardErrorHandle})
        if (::fcntl(HandleValue(handle), F_GETFD) == -1 && errno == EBADF)
            (void)::open("/dev/null", handle == StandardInputHandle ? O_RDONLY : O_WRONLY);
}

void DiscardTerminalInput(Handle handle) {
    if (::isatty(HandleValue(handle)) == 1)
        ::tcflush(HandleValue(handle), TCIFLUSH);
}

void WriteAllBytes(Handle handle, const unsigned char* bytes, std::size_t count) {
    std::size_t written = 0;
    (void)system_io::WriteAll(handle, bytes, count, &written);
}

void ExitProcess(int status) {
    ::_exit(status);
}

void InstallBreakHandler(volatile std::sig_atomic_t* break_flag) {
    BreakFlag = break_flag;
    struct sigaction on_break {};
    on_break.sa_handler = OnBreak;
    on_break.sa_flags = SA_RESTART;
    sigemptyset(&on_break.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &on_break, &SavedBreakAction);
    ::sigaction(SIGPIPE, &ignore, &SavedPipeAction);
    ::sigaction(SIGXFSZ, &ignore, &SavedFileSizeAction);
    HandlersInstalled = true;
}

void RestoreHandlers() {
    if (!HandlersInstalled)
        return;
    HandlersInstalled = false;
    ::sigaction(SIGINT, &SavedBreakAction, nullptr);
    ::sigaction(SIGPIPE, &SavedPipeAction, nullptr);
    ::sigaction(SIGXFSZ, &SavedFileSizeAction, nullptr);
}

} // namespace host

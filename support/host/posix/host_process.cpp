// SPDX-License-Identifier: BSD-2-Clause
#include "handle_value.h"
#include "host.h"
#include "system_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

volatile std::sig_atomic_t* BreakFlag;

void OnBreak(int) {
    if (BreakFlag)
        *BreakFlag = 1;
}

} // namespace

// main's arguments are the bytes the system passed, as they are.
void TakeCommandLine(int*, char***) {}

void ClaimStandardHandles() {
    // One call asks after all three: poll marks a closed one invalid, and with no events asked
    // for and no wait it only looks. Should it fail, each is asked on its own.
    constexpr Handle Standard[] = {StandardInputHandle, StandardOutputHandle, StandardErrorHandle};
    struct pollfd polled[3] = {};
    for (int i = 0; i < 3; ++i)
        polled[i].fd = HandleValue(Standard[i]);
    bool asked = ::poll(polled, 3, 0) >= 0;
    // Going up from 0, a closed handle is always the lowest free number, which the open takes.
    for (int i = 0; i < 3; ++i) {
        bool closed = asked ? (polled[i].revents & POLLNVAL) != 0
                            : ::fcntl(polled[i].fd, F_GETFD) == -1 && errno == EBADF;
        if (closed)
            (void)::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
    }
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
    ::sigaction(SIGINT, &on_break, nullptr);
    // A write to a closed pipe or beyond the file size limit must fail as a write, not end the
    // process. Blocked, the two signals stay pending and unseen, as ignored ones would be gone:
    // the process starts no other program that could inherit the mask, and one call blocks both.
    sigset_t write_signals;
    sigemptyset(&write_signals);
    sigaddset(&write_signals, SIGPIPE);
    sigaddset(&write_signals, SIGXFSZ);
    ::sigprocmask(SIG_BLOCK, &write_signals, nullptr);
}

// The handlers are the process's own and end with it: nobody could see them put back.
void RestoreHandlers() {}

} // namespace host

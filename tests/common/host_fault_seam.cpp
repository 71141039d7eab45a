// SPDX-License-Identifier: BSD-2-Clause
// Linked only into the test builds of the programs (vornak_faulty, quiben_faulty): hooks on the
// host interposer that can note every file call and misbehave at one of them.
//
// What to do comes from the environment, read once before main:
//   HOST_FAULT=KIND:N:ACTIONS   the N-th call (from 1) of KIND, one of
//                               openread create read write close sync probe rename
//                               ACTIONS joined by '+':
//                                 an errno name (EIO, ENOSPC, EDQUOT, EFBIG, EACCES, EBUSY, EPERM,
//                                   ENXIO): the call answers that code (a close still closes)
//                                 short      a short write (see host_interposer.h)
//                                 plant      a rename finds a new file at its target, made just now
//                                 break      SIGINT is raised on the process first
//                                 kill       SIGKILL before the call
//                                 killafter  SIGKILL right after the real call
//   HOST_FAULT_LOG=PATH         every call appends its kind and a line end to PATH
//
// The programs themselves never read the environment; only this object does.

#include "host_interposer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

struct Plan {
    HostCall call = HostCall::OpenRead;
    bool planned = false;
    int occurrence = 0;
    HostCallFault fault;
    bool plant = false;
    bool raise_break = false;
    bool kill_before = false;
    bool kill_after = false;
};

Plan Fault;
int Counts[HostCallCount];
int LogHandle = -1;

struct ErrorName {
    std::string_view name;
    int code;
};

constexpr ErrorName ErrorNames[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
    {"EACCES", EACCES}, {"EBUSY", EBUSY},   {"EPERM", EPERM},   {"ENXIO", ENXIO},
};

[[noreturn]] void Refuse(std::string_view why) {
    static constexpr char Prefix[] = "host fault seam: ";
    (void)!::write(2, Prefix, sizeof Prefix - 1);
    (void)!::write(2, why.data(), why.size());
    (void)!::write(2, "\n", 1);
    ::_exit(120);
}

bool ParseAction(std::string_view action, Plan& plan) {
    if (action == "short")
        return plan.fault.short_write = true;
    if (action == "plant")
        return plan.plant = true;
    if (action == "break")
        return plan.raise_break = true;
    if (action == "kill")
        return plan.kill_before = true;
    if (action == "killafter")
        return plan.kill_after = true;
    for (const ErrorName& error : ErrorNames)
        if (error.name == action) {
            plan.fault.error = error.code;
            return true;
        }
    return false;
}

Plan ParsePlan(std::string_view text) {
    Plan plan;
    std::size_t first = text.find(':');
    std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        Refuse("HOST_FAULT wants KIND:N:ACTIONS");
    std::string_view kind = text.substr(0, first);
    for (std::size_t k = 0; k < HostCallCount; ++k)
        if (HostCallNames[k] == kind) {
            plan.call = static_cast<HostCall>(k);
            plan.planned = true;
        }
    if (!plan.planned)
        Refuse("unknown call kind");
    for (char digit : text.substr(first + 1, second - first - 1)) {
        if (digit < '0' || digit > '9')
            Refuse("occurrence is a number");
        plan.occurrence = plan.occurrence * 10 + (digit - '0');
    }
    if (plan.occurrence < 1)
        Refuse("occurrence counts from 1");
    std::string_view actions = text.substr(second + 1);
    while (!actions.empty()) {
        std::size_t plus = actions.find('+');
        if (!ParseAction(actions.substr(0, plus), plan))
            Refuse("unknown action");
        actions = plus == std::string_view::npos ? std::string_view{} : actions.substr(plus + 1);
    }
    return plan;
}

// Between its two hooks a call is the last one counted of its kind.
bool IsPlanned(const HostCallSeen& seen) {
    return Fault.planned && Fault.call == seen.call &&
           Fault.occurrence == Counts[static_cast<std::size_t>(seen.call)];
}

HostCallFault Before(const HostCallSeen& seen) {
    const auto kind = static_cast<std::size_t>(seen.call);
    ++Counts[kind];
    if (LogHandle >= 0) {
        char line[16];
        std::size_t length = HostCallNames[kind].copy(line, sizeof line - 1);
        line[length++] = '\n';
        (void)!::write(LogHandle, line, length);
    }
    if (!IsPlanned(seen))
        return {};
    if (Fault.raise_break)
        ::raise(SIGINT);
    if (Fault.kill_before)
        ::raise(SIGKILL);
    if (Fault.plant && seen.call == HostCall::Rename) {
        (void)::unlink(seen.target); // whatever was there makes way for the new file
        int fd = ::open(seen.target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            static constexpr char Planted[] = "planted during the run\n";
            (void)!::write(fd, Planted, sizeof Planted - 1);
            ::close(fd);
        }
    }
    return Fault.fault;
}

int After(const HostCallSeen& seen, int outcome, std::size_t) {
    if (IsPlanned(seen) && Fault.kill_after)
        ::raise(SIGKILL);
    return outcome;
}

constexpr HostHooks SeamHooks{.before = Before, .after = After};

struct InstallSeam {
    InstallSeam() {
        if (const char* plan = std::getenv("HOST_FAULT"); plan && *plan)
            Fault = ParsePlan(plan);
        if (const char* log = std::getenv("HOST_FAULT_LOG"); log && *log)
            LogHandle = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        InstallHostHooks(&SeamHooks);
    }
};

InstallSeam Installed;

} // namespace

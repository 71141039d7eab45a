// Linked only into the test builds of the programs (vornak_faulty, quiben_faulty): routes the
// host's file calls through a table that can note every call and misbehave at one of them.
//
// What to do comes from the environment, read once before main:
//   HOST_FAULT=KIND:N:ACTIONS   the N-th call (from 1) of KIND, one of
//                               openread create read write close sync probe delete rename
//                               ACTIONS joined by '+':
//                                 an errno name (EIO, ENOSPC, EDQUOT, EFBIG, EACCES, EBUSY, EPERM):
//                                   the call answers that code (a close still closes)
//                                 short      a write takes half of its bytes and reports it
//                                 plant      a rename finds a new file at its target, made just now
//                                 break      SIGINT is raised on the process first
//                                 kill       SIGKILL before the call
//                                 killafter  SIGKILL right after the real call
//   HOST_FAULT_LOG=PATH         every call appends its kind and a line end to PATH
//
// The programs themselves never read the environment; only this object does.

#include "host.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

enum Kind { OpenRead, Create, Read, Write, Close, Sync, Probe, Delete, Rename, KindCount };

constexpr std::string_view KindNames[KindCount] = {
    "openread", "create", "read", "write", "close", "sync", "probe", "delete", "rename",
};

struct Plan {
    Kind kind = KindCount; // KindCount: no fault planned
    int occurrence = 0;
    int error = 0;
    bool short_write = false;
    bool plant = false;
    bool raise_break = false;
    bool kill_before = false;
    bool kill_after = false;
};

Plan Fault;
int Counts[KindCount];
int LogHandle = -1;
const host::FileCalls& System = host::SystemFiles;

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
        return plan.short_write = true;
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
            plan.error = error.code;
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
    for (int k = 0; k < KindCount; ++k)
        if (KindNames[k] == kind)
            plan.kind = static_cast<Kind>(k);
    if (plan.kind == KindCount)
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

// Notes the call; answers the plan when this call is the one it names.
const Plan* Note(Kind kind) {
    int occurrence = ++Counts[kind];
    if (LogHandle >= 0) {
        char line[16];
        std::size_t length = KindNames[kind].copy(line, sizeof line - 1);
        line[length++] = '\n';
        (void)!::write(LogHandle, line, length);
    }
    if (Fault.kind != kind || Fault.occurrence != occurrence)
        return nullptr;
    if (Fault.raise_break)
        ::raise(SIGINT);
    if (Fault.kill_before)
        ::raise(SIGKILL);
    return &Fault;
}

// What a planned call answers after the real call ran (or in place of it).
int Outcome(const Plan* plan, int real) {
    if (plan && plan->kill_after)
        ::raise(SIGKILL);
    if (plan && plan->error != 0)
        return plan->error;
    return real;
}

int SeamOpenRead(const char* name, host::Handle* handle) {
    const Plan* plan = Note(OpenRead);
    if (plan && plan->error != 0)
        return plan->error;
    return Outcome(plan, System.OpenRead(name, handle));
}

int SeamCreate(const char* name, host::Handle* handle) {
    const Plan* plan = Note(Create);
    if (plan && plan->error != 0)
        return plan->error;
    return Outcome(plan, System.Create(name, handle));
}

int SeamRead(host::Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    const Plan* plan = Note(Read);
    if (plan && plan->error != 0)
        return plan->error;
    return Outcome(plan, System.Read(handle, buffer, size, got));
}

int SeamWrite(host::Handle handle, const unsigned char* bytes, std::size_t count,
              std::size_t* written) {
    const Plan* plan = Note(Write);
    if (plan && plan->error != 0)
        return plan->error;
    if (plan && plan->short_write) {
        int error = System.Write(handle, bytes, count / 2, written);
        return Outcome(plan, error);
    }
    return Outcome(plan, System.Write(handle, bytes, count, written));
}

int SeamClose(host::Handle handle) {
    const Plan* plan = Note(Close);
    return Outcome(plan, System.Close(handle)); // a failing close still lets the handle go
}

int SeamSync(host::Handle handle) {
    const Plan* plan = Note(Sync);
    if (plan && plan->error != 0)
        return plan->error;
    return Outcome(plan, System.Sync(handle));
}

int SeamProbe(const char* name) {
    const Plan* plan = Note(Probe);
    if (plan && plan->error != 0)
        return plan->error;
    return Outcome(plan, System.ProbeRegularFile(name));
}

int SeamDelete(const char* name) {
    const Plan* plan = Note(Delete);
    if (plan && plan->error != 0)
        return plan->error;
    return Outcome(plan, System.Delete(name));
}

int SeamRename(const char* from, const char* to, int (*call)(const char*, const char*)) {
    const Plan* plan = Note(Rename);
    if (plan && plan->error != 0)
        return plan->error;
    if (plan && plan->plant) {
        (void)::unlink(to); // whatever was there makes way for the new file
        int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            static constexpr char Planted[] = "planted during the run\n";
            (void)!::write(fd, Planted, sizeof Planted - 1);
            ::close(fd);
        }
    }
    return Outcome(plan, call(from, to));
}

int SeamRenameNoReplace(const char* from, const char* to) {
    return SeamRename(from, to, System.RenameNoReplace);
}

int SeamRenameOver(const char* from, const char* to) {
    return SeamRename(from, to, System.RenameOver);
}

// A copy of the system's table with the calls above put in, so that calls this seam does not know
// keep working as the system's.
host::FileCalls SeamCalls;

struct InstallSeam {
    InstallSeam() {
        if (const char* plan = std::getenv("HOST_FAULT"); plan && *plan)
            Fault = ParsePlan(plan);
        if (const char* log = std::getenv("HOST_FAULT_LOG"); log && *log)
            LogHandle = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        SeamCalls = System;
        SeamCalls.OpenRead = SeamOpenRead;
        SeamCalls.Create = SeamCreate;
        SeamCalls.Read = SeamRead;
        SeamCalls.Write = SeamWrite;
        SeamCalls.Close = SeamClose;
        SeamCalls.Sync = SeamSync;
        SeamCalls.ProbeRegularFile = SeamProbe;
        SeamCalls.Delete = SeamDelete;
        SeamCalls.RenameNoReplace = SeamRenameNoReplace;
        SeamCalls.RenameOver = SeamRenameOver;
        host::InstallFileCalls(&SeamCalls);
    }
};

InstallSeam Installed;

} // namespace

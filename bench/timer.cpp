// SPDX-License-Identifier: BSD-2-Clause
// The benchmark's stopwatch and memory gauge.
//
//   timer LOG < SCRIPT            prints how long the script took, then the user and the system
//                                 time it cost, all in microseconds
//   timer --peak LOG PROGRAM ARG...  prints the program's peak resident size, in KiB
//
// Each line of a script is one step, its words separated by single blanks:
//   run PROGRAM ARG...   starts the program (searched in PATH) and waits for it
//   fsync FILE           opens FILE and syncs it to disk, as a durable tool would before it ends
//   lane                 starts a lane: the steps up to the next lane run one after the other,
//                        the lanes side by side, each in a process of its own
// The script is read whole before the clock starts, so only the steps are timed; a script with
// lanes is timed from before the first lane starts until the last one has ended. Programs get
// stdin from /dev/null and append stdout and stderr to LOG; one that fails, or a sync that
// fails, stops the timer with status 1 (in a lane: the lane, and the timer when all have ended).
//
// The peak is the program's own: the high-water mark of its memory, read at its exit. The
// resource usage that wait reports would not do, since it starts from the size of the process
// that started the program. Address randomisation is off for it, so that the figure repeats.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

enum class StepKind { Run, Sync, Lane };

struct Step {
    StepKind kind;
    std::vector<std::string> words;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "timer: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::vector<Step> ReadScript() {
    std::vector<Step> steps;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while ((length = ::getline(&line, &capacity, stdin)) > 0) {
        std::string text(line, static_cast<std::size_t>(length));
        if (text.back() == '\n')
            text.pop_back();
        if (text.empty())
            continue;
        std::vector<std::string> words = Words(text);
        if (words.size() >= 2 && words[0] == "run")
            steps.push_back({StepKind::Run, {words.begin() + 1, words.end()}});
        else if (words.size() == 2 && words[0] == "fsync")
            steps.push_back({StepKind::Sync, {words[1]}});
        else if (words.size() == 1 && words[0] == "lane")
            steps.push_back({StepKind::Lane, {}});
        else
            Fail("not a step: " + text);
    }
    std::free(line);
    return steps;
}

std::vector<char*> Arguments(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void CheckStatus(const std::vector<std::string>& words, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    std::string what = words[0] + (words.size() > 1 ? " " + words[1] : "");
    Fail(what + ": status " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            Fail(std::string("wait: ") + std::strerror(errno));
    return status;
}

void RunStep(const Step& step, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv = Arguments(step.words);
    pid_t pid;
    if (int error = ::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ))
        Fail(step.words[0] + ": " + std::strerror(error));
    CheckStatus(step.words, Wait(pid));
}

void SyncStep(const Step& step) {
    int fd = ::open(step.words[0].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        Fail("fsync " + step.words[0] + ": " + std::strerror(errno));
    ::close(fd);
}

long Microseconds(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1000000L + (to.tv_nsec - from.tv_nsec) / 1000L;
}

long Microseconds(const timeval& time) {
    return time.tv_sec * 1000000L + time.tv_usec;
}

// The user and system time of the programs the script ran, and of the stopwatch's own syncs.
struct CpuTime {
    long user, system;
};

CpuTime CpuTimeSoFar() {
    rusage children{}, self{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    ::getrusage(RUSAGE_SELF, &self);
    return {Microseconds(children.ru_utime) + Microseconds(self.ru_utime),
            Microseconds(children.ru_stime) + Microseconds(self.ru_stime)};
}

int OpenLog(const char* name) {
    int log = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log < 0)
        Fail(std::string(name) + ": " + std::strerror(errno));
    return log;
}

// Runs the steps from FIRST up to the next lane, or the end.
void RunSteps(const std::vector<Step>& steps, std::size_t first,
              const posix_spawn_file_actions_t* actions) {
    for (std::size_t i = first; i < steps.size() && steps[i].kind != StepKind::Lane; ++i) {
        if (steps[i].kind == StepKind::Sync)
            SyncStep(steps[i]);
        else
            RunStep(steps[i], actions);
    }
}

// Starts each lane in a child of its own, then waits for them all.
void RunLanes(const std::vector<Step>& steps, const posix_spawn_file_actions_t* actions) {
    std::vector<pid_t> lanes;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != StepKind::Lane)
            continue;
        pid_t pid = ::fork();
        if (pid < 0)
            Fail(std::string("fork: ") + std::strerror(errno));
        if (pid == 0) {
            RunSteps(steps, i + 1, actions);
            std::fflush(nullptr);
            ::_exit(0);
        }
        lanes.push_back(pid);
    }
    bool failed = false;
    for (pid_t lane : lanes) {
        int status = Wait(lane);
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    if (failed)
        Fail("a lane failed");
}

int TimeScript(const char* log_name) {
    std::vector<Step> steps = ReadScript();
    const bool has_lanes = !steps.empty() && steps.front().kind == StepKind::Lane;
    for (const Step& step : steps)
        if (step.kind == StepKind::Lane && !has_lanes)
            Fail("a script with lanes starts with one");
    int log = OpenLog(log_name);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, log, 1);
    ::posix_spawn_file_actions_adddup2(&actions, log, 2);
    timespec start, end;
    const CpuTime before = CpuTimeSoFar();
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    if (has_lanes)
        RunLanes(steps, &actions);
    else
        RunSteps(steps, 0, &actions);
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const CpuTime after = CpuTimeSoFar();
    std::printf("%ld %ld %ld\n", Microseconds(start, end), after.user - before.user,
                after.system - before.system);
    return 0;
}

// VmHWM of the stopped process, in KiB.
long PeakOf(pid_t pid) {
    std::string name = "/proc/" + std::to_string(pid) + "/status";
    FILE* status = std::fopen(name.c_str(), "r");
    if (!status)
        Fail(name + ": " + std::strerror(errno));
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
            break;
    std::fclose(status);
    if (peak < 0)
        Fail("no VmHWM in " + name);
    return peak;
}

// Runs the program traced, stopping it at its exec and at its exit, where its memory is still
// there to be read.
int MeasurePeak(const char* log_name, char** program) {
    std::vector<std::string> words(program, program + 1);
    int log = OpenLog(log_name);
    pid_t pid = ::fork();
    if (pid < 0)
        Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::personality(ADDR_NO_RANDOMIZE);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execvp(program[0], program);
        ::_exit(127);
    }
    int status = Wait(pid); // stopped at its exec
    if (!WIFSTOPPED(status))
        CheckStatus(words, status);
    if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0)
        Fail(std::string("ptrace: ") + std::strerror(errno));
    long peak = -1;
    long signal = 0; // a signal that stopped the program is handed on to it
    for (;;) {
        if (::ptrace(PTRACE_CONT, pid, nullptr, signal) != 0)
            Fail(std::string("ptrace: ") + std::strerror(errno));
        status = Wait(pid);
        if (!WIFSTOPPED(status))
            break;
        signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
            peak = PeakOf(pid);
        else
            signal = WSTOPSIG(status);
    }
    CheckStatus(words, status);
    if (peak < 0)
        Fail("no exit stop seen");
    std::printf("%ld\n", peak);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        return TimeScript(argv[1]);
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0)
        return MeasurePeak(argv[2], argv + 3);
    Fail("usage: timer LOG < SCRIPT, or timer --peak LOG PROGRAM ARG...");
}

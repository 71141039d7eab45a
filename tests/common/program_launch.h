// SPDX-License-Identifier: BSD-2-Clause
// Starting vornak, quiben and other programs as processes, the way a user does: in a directory of
// the test's, with standard output and standard error captured, optionally with more environment,
// as the unprivileged user, on a pseudo-terminal, or kept running for the test to signal.
#pragma once

#include "scratch_directory.h"
#include "unprivileged_user.h"

#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

inline const std::string VornakPath = VORNAK_PATH;
inline const std::string QuibenPath = QUIBEN_PATH;

struct ProgramResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // standard output
    std::string console; // standard error (and on a terminal, what the terminal received)
};

enum class RunAs {
    TestUser,     // whoever runs the tests
    Unprivileged, // see unprivileged_user.h; check WhyNoUnprivilegedUser() first
};

struct TerminalSize {
    unsigned short columns = 0; // 0: the terminal reports no size
};

struct LaunchOptions {
    std::string directory = {}; // working directory of the run; empty: the current one
    std::vector<std::pair<std::string, std::string>> environment = {}; // added to the test's own
    RunAs user = RunAs::TestUser;
    // Standard input and standard error on a raw pseudo-terminal of this size; standard input
    // is the null device otherwise.
    std::optional<TerminalSize> terminal = {};
    std::function<void()> in_child = {}; // runs in the child just before the program starts
};

// A program started in a child process. Its output goes to files in a directory of the launch's
// own, so it never blocks on a pipe; a program run as another user is started from a copy in that
// directory, which that user can reach wherever the build tree lies.
class RunningProgram {
  public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const LaunchOptions& options = {});
    ~RunningProgram(); // a program still running is killed
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void Signal(int signal_number) const;
    // True once the program has ended (Wait then gives its result at once).
    bool Ended();
    ProgramResult Wait();

  private:
    void DrainTerminal();

    ScratchDirectory files_{ScratchUse::Launches};
    int pid_ = -1;
    bool reaped_ = false;
    int raw_status_ = 0;
    int terminal_ = -1; // master side of the pseudo-terminal
    std::string terminal_bytes_;
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const LaunchOptions& options = {});

// The options of the commonest run: in that directory, as that user.
LaunchOptions In(const std::string& directory, RunAs user = RunAs::TestUser);
inline LaunchOptions In(const ScratchDirectory& scratch, RunAs user = RunAs::TestUser) {
    return In(scratch.path(), user);
}

// Skips a test that needs the unprivileged user when there is none, saying why.
#define REQUIRE_UNPRIVILEGED_USER()                                                                \
    if (const char* why_not = WhyNoUnprivilegedUser())                                             \
    GTEST_SKIP() << why_not

// Skips a test that only root can set up, saying what needs root.
#define REQUIRE_ROOT(what)                                                                         \
    if (geteuid() != 0)                                                                            \
    GTEST_SKIP() << what << " needs root"

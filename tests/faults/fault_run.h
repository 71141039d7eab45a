// Helpers of the fault tests: programs started with an environment and a hook in the child, kept
// running so that a test can signal them, small file systems mounted for one test, snapshots of a
// directory tree, and the converter's rules written out independently.
#pragma once

#include "program_run.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline const std::string VornakFaultyPath = VORNAK_FAULTY_PATH;
inline const std::string QuibenFaultyPath = QUIBEN_FAULTY_PATH;

struct LaunchOptions {
    std::string directory; // working directory of the run; empty: the current one
    std::vector<std::pair<std::string, std::string>> environment; // added to the test's own
    bool unprivileged = false;                                    // run as user nobody
    std::function<void()> in_child;     // runs in the child after chdir, before exec
    bool standard_error_on_pty = false; // standard error is a pseudo-terminal in raw mode
};

inline constexpr bool Unprivileged = true;
inline LaunchOptions In(const std::string& directory, bool unprivileged = false) {
    LaunchOptions options;
    options.directory = directory;
    options.unprivileged = unprivileged;
    return options;
}

// A program started in a child process; its standard output and error go to files (or standard
// error to a pseudo-terminal), so it never blocks on them.
class RunningProgram {
  public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const LaunchOptions& options = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int pid() const { return pid_; }
    void Signal(int signal_number) const;
    // True once the child has ended (it is reaped then; Wait gives its result).
    bool Ended();
    ProgramResult Wait();

  private:
    void DrainTerminal();

    int pid_ = -1;
    bool reaped_ = false;
    int raw_status_ = 0;
    int terminal_ = -1; // master side of the pseudo-terminal, when asked for
    std::string out_name_, err_name_;
    std::string terminal_bytes_;
};

ProgramResult RunWith(const std::string& program, const std::vector<std::string>& arguments,
                      const LaunchOptions& options = {});

// A tmpfs mounted on a fresh directory for the life of the object; needs root and the right to
// mount. When it could not be mounted, mounted() is false and why() says what failed.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& mount_point, const std::string& options);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    bool RemountReadOnly();

  private:
    std::string mount_point_;
    bool mounted_ = false;
    std::string why_;
};

// Every entry under a directory, by its path relative to it: kind, permission bits, owner, and
// the bytes of a file or the target of a link.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot Snapshot(const std::string& directory);

// What the converter makes of a text: LF becomes CR LF, CR is dropped, and the text ends at the
// first 0x1A after its first byte (an empty text gives the single byte 0x1A).
std::string ConvertedText(const std::string& input);

// A text of about `size` bytes in lines of varied length ended by a bare LF, so that converting
// it changes it; it holds no CR and no 0x1A.
std::string LineFeedText(std::size_t size, unsigned seed = 1);

// True when the output is exactly one "Runtime error NNN at XXXX:XXXX." line with CR LF.
bool IsRuntimeErrorLine(const std::string& output, int number);

// Counts of each kind of host call one run of a faulty program made, from its HOST_FAULT_LOG.
std::map<std::string, int> CountCalls(const std::string& log_path);

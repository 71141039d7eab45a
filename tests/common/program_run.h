// Running vornak and quiben as processes, the way a user does, in scratch directories.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // standard output
    std::string console; // standard error: where the console paints
};

struct RunOptions {
    std::string directory;      // working directory of the run; empty: the current one
    bool unprivileged = false;  // run as user nobody (needs root; see CanDropPrivileges)
    std::string standard_input; // fed on standard input
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const RunOptions& options = {});

inline const std::string VornakPath = VORNAK_PATH;
inline const std::string QuibenPath = QUIBEN_PATH;

// True when the tests run as root and can switch to user nobody for a denial.
bool CanDropPrivileges();

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes away. World-writable, so an unprivileged run can use it too.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries, sorted, without "." and "..".
    std::vector<std::string> Entries() const;

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path); // without following a symbolic link at the name

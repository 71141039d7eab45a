// SPDX-License-Identifier: BSD-2-Clause
// Running vornak.exe and quiben.exe as processes, the way a user does, in scratch directories;
// for the Windows suite, which runs under wine.
#pragma once

#include "kit_files.h"

#include <map>
#include <string>
#include <vector>

struct ProgramResult {
    unsigned long status = 0xFFFFFFFF; // exit code
    std::string output;                // standard output
    std::string console;               // standard error: where the console paints
};

// The programs, by their Windows names (the build tree is on wine's drive Z:).
extern const std::string VornakPath;
extern const std::string QuibenPath;

// Runs the program in the directory with standard output and standard error on files, so that the
// console is in plain mode. Arguments are passed on the command line as they are, separated by
// blanks; an empty one as "".
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory);

// Starts every run at once, each in the directory, and waits for them all.
struct Invocation {
    std::string program;
    std::vector<std::string> arguments;
};
std::vector<ProgramResult> RunTogether(const std::vector<Invocation>& runs,
                                       const std::string& directory);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes away. The run happens in path(); captured output goes beside it.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return work_; }
    std::string operator/(const std::string& name) const { return work_ + "\\" + name; }

  private:
    std::string root_;
    std::string work_;
};

// Where the commonest run happens, as the Linux kit's launcher says it: in the scratch directory.
inline const std::string& In(const ScratchDirectory& scratch) {
    return scratch.path();
}

// The scratch directory is this suite's own, not the kit's: its run works in a directory of its
// own with the captured output beside it, names take backslashes, and a directory that a test
// process of the support library still holds is removed by a later test (see RemoveLeftovers);
// the kit's is made with mkdtemp, given to the unprivileged user and removed through directory
// handles, none of which the Win32 host has. The file helpers are the kit's (kit_files.h).
void MakeDirectory(const std::string& path);
void SetReadOnly(const std::string& path);
// A file's access list, in the security descriptor language ("D:P(A;;FA;;;SY)..."), as
// GetSecurityInfo reads it; and a new directory or file made with a list in that language.
std::string AccessListOf(const std::string& path);
void MakeDirectoryWithAccessList(const std::string& path, const std::string& list);
void WriteFileWithAccessList(const std::string& path, const std::string& bytes,
                             const std::string& list);
// Whether a list given to a file after its create is the list it then has, as on Windows. wine
// keeps a list as Unix permission bits, and one given later takes in the bits of the directories
// above: there the tools' copy of a list cannot be read back. Tried in the scratch directory.
bool SystemKeepsListsGivenLater(const ScratchDirectory& scratch, const std::string& list);
// The running user's security identifier in that language ("S-1-5-21-...").
std::string CurrentUserSid();

// The trees of kit_files.h (ContentsOfTree, MakeTree) name their entries with backslashes here.

// Whether the system's rename replaces a file that another program holds open with delete sharing
// (Windows 10 1709 and later); where it does not, the tools' replace falls back to one that any
// holder refuses (wine 8). Tried in the scratch directory.
bool SystemReplacesHeldFiles(const ScratchDirectory& scratch);

// The file attributes the file system in the scratch directory keeps of the given ones (under
// wine, Hidden and System on a file system with user extended attributes, and none on tmpfs).
unsigned long KeptAttributes(const ScratchDirectory& scratch, unsigned long attributes);

// Another program that holds a file: file_holder.exe started on the path, with mode "run" (it
// takes the file as a run of the tools takes its input) or a share mode's number (it opens the
// file for reading in that mode). Waits until it holds the file or was refused; Release lets it
// go and answers what it read from the file while holding it.
class Holder {
  public:
    Holder(const std::string& path, const std::string& mode);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    const std::string& answer() const { return answer_; } // "held", or "refused N"
    std::string Release();

  private:
    void* process_ = nullptr;
    void* input_ = nullptr;
    void* output_ = nullptr;
    std::string answer_;
};

// Holds a file open, as another program would, in the given share mode (FILE_SHARE_* bits).
class HeldFile {
  public:
    HeldFile(const std::string& path, unsigned long access, unsigned long share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;
};

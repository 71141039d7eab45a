/*
 * Runs a program as a child process, captures what it writes, and supplies the scratch directories
 * and raw-byte file helpers that go with such runs. Each run uses three temporary files: the input
 * is written to one before the fork, the child gets the other two as standard output and error,
 * and the parent reads those back once it has reaped the child.
 */
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TemporaryFile() {
    char name[] = "/tmp/program-run-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

} // namespace

bool CanDropPrivileges() {
    // Changing to another user takes root, and the account must exist to supply the ids that
    // RunProgram switches to.
    return geteuid() == 0 && getpwnam("nobody") != nullptr;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
    // Output goes through files, so a child that writes much never blocks on a pipe.
    std::string out_name = TemporaryFile(), err_name = TemporaryFile(), in_name = TemporaryFile();
    // Filled before the fork, so the child finds the whole input in place; an empty string means
    // end of file at the first read.
    WriteFile(in_name, options.standard_input);
    pid_t child = fork();
    if (child == 0) {
        // The files are opened before the switch to nobody: mkstemp makes them mode 0600 for the
        // calling user, so nobody could not open them afterwards.
        int in = open(in_name.c_str(), O_RDONLY);
        int out = open(out_name.c_str(), O_WRONLY | O_TRUNC);
        int err = open(err_name.c_str(), O_WRONLY | O_TRUNC);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(126);
        if (options.unprivileged) {
            struct passwd* nobody = getpwnam("nobody");
            // The order matters: groups and group id go first, while the process is still root,
            // because after setuid it may no longer change them.
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                _exit(126);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // A relative program path is resolved after the chdir above, so from options.directory.
        // execv returns only when it fails; 127 then tells that apart from 126, a failed setup.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramResult result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 11 gives 128 + 11 = 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = ReadFile(out_name);
    result.console = ReadFile(err_name);
    unlink(out_name.c_str());
    unlink(err_name.c_str());
    unlink(in_name.c_str());
    return result;
}

ScratchDirectory::ScratchDirectory() {
    char name[] = "/tmp/tools-test-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made)
        ADD_FAILURE() << "cannot make a scratch directory";
    path_ = made ? made : "/tmp";
    // mkdtemp makes the directory mode 0700; chmod, unlike a mode given at creation, is not
    // narrowed by the umask.
    chmod(path_.c_str(), 0777);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Tests may leave read-only or undeletable entries behind; give them back first.
    for (auto& entry : std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored))
        chmod(entry.path().c_str(), 0777);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::Entries() const {
    std::vector<std::string> names;
    if (DIR* directory = opendir(path_.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool PathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

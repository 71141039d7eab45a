/*
 * Starts a program in a child process and gives back its exit status, standard output and console
 * text. The constructor prepares the output files or a pseudo-terminal, forks and executes; Ended
 * and Wait reap the child and record that in reaped_, which keeps a process ID from being
 * signalled after it was freed. With a terminal, both also collect its bytes, since a program can
 * block on a full one. Separate helpers mount small file systems, snapshot a tree, compute test
 * text and read what a run printed or logged.
 */
#include "fault_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <regex>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string TemporaryFile() {
    char name[] = "/tmp/fault-run-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

} // namespace

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const LaunchOptions& options) {
    out_name_ = TemporaryFile();
    err_name_ = TemporaryFile();
    std::string terminal_name;
    if (options.standard_error_on_pty) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
            ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
            return;
        }
        terminal_name = ptsname(terminal_);
    }
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // An unknown user leaves null here and is noticed in the child, which exits with 126.
    struct passwd* nobody = options.unprivileged ? getpwnam("nobody") : nullptr;

    pid_ = fork();
    if (pid_ == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_name_.c_str(), O_WRONLY | O_TRUNC);
        int err = terminal_name.empty() ? open(err_name_.c_str(), O_WRONLY | O_TRUNC)
                                        : open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
        if (in < 0 || out < 0 || err < 0)
            _exit(125);
        if (!terminal_name.empty()) {
            struct termios mode;
            tcgetattr(err, &mode);
            // Raw mode turns off the terminal's output processing, which could otherwise change LF
            // into CR LF and falsify the bytes that the test compares.
            cfmakeraw(&mode);
            tcsetattr(err, TCSANOW, &mode);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(126);
        if (options.unprivileged) {
            // The groups go first and the user ID last: once setuid has given up root, the process
            // may no longer change its groups.
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                _exit(126);
        }
        // Runs after the user change and right before execv, so a resource limit set in it holds
        // for the program.
        if (options.in_child)
            options.in_child();
        execv(program.c_str(), argv.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and stdio buffers
        // copied from the test process.
        _exit(127);
    }
    if (pid_ < 0)
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (terminal_ >= 0)
        close(terminal_);
    unlink(out_name_.c_str());
    unlink(err_name_.c_str());
}

void RunningProgram::Signal(int signal_number) const {
    if (pid_ > 0 && !reaped_)
        kill(pid_, signal_number);
}

bool RunningProgram::Ended() {
    if (pid_ <= 0 || reaped_)
        return true;
    DrainTerminal();
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        raw_status_ = status;
    }
    return reaped_;
}

void RunningProgram::DrainTerminal() {
    if (terminal_ < 0)
        return;
    char bytes[4096];
    for (;;) {
        struct pollfd ready {
            terminal_, POLLIN, 0
        };
        // A timeout of 0 never waits. A hang-up without remaining data reports no POLLIN and ends
        // the loop too.
        if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN))
            return;
        ssize_t n = read(terminal_, bytes, sizeof bytes);
        if (n <= 0)
            return;
        terminal_bytes_.append(bytes, static_cast<std::size_t>(n));
    }
}

ProgramResult RunningProgram::Wait() {
    ProgramResult result;
    if (pid_ <= 0)
        return result;
    while (!reaped_) {
        DrainTerminal();
        int status = 0;
        // With a terminal the call must not block, because the loop has to keep draining; without
        // one it can sleep until the child ends.
        pid_t done = waitpid(pid_, &status, terminal_ >= 0 ? WNOHANG : 0);
        if (done == pid_) {
            reaped_ = true;
            raw_status_ = status;
        } else if (done < 0 && errno != EINTR) {
            break;
        } else if (done == 0) {
            usleep(1000);
        }
    }
    DrainTerminal();
    // A child killed by a signal gets 128 plus the signal's number, as in a shell: SIGKILL, 9,
    // gives 137.
    result.status = WIFEXITED(raw_status_) ? WEXITSTATUS(raw_status_) : 128 + WTERMSIG(raw_status_);
    result.output = ReadFile(out_name_);
    result.console = terminal_ >= 0 ? terminal_bytes_ : ReadFile(err_name_);
    return result;
}

ProgramResult RunWith(const std::string& program, const std::vector<std::string>& arguments,
                      const LaunchOptions& options) {
    RunningProgram running(program, arguments, options);
    return running.Wait();
}

SmallFileSystem::SmallFileSystem(const std::string& mount_point, const std::string& options)
    : mount_point_(mount_point) {
    mkdir(mount_point.c_str(), 0777);
    if (geteuid() != 0) {
        why_ = "mounting a tmpfs needs root";
        return;
    }
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
    // The new mount has its own root directory, so the mode given to mkdir does not apply to it;
    // unprivileged runs need the write right.
    chmod(mount_point.c_str(), 0777);
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_ && umount2(mount_point_.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "cannot unmount " << mount_point_ << ": " << std::strerror(errno);
    rmdir(mount_point_.c_str());
}

bool SmallFileSystem::RemountReadOnly() {
    return mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

TreeSnapshot Snapshot(const std::string& directory) {
    TreeSnapshot snapshot;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(
             directory, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        const std::string path = it->path().string();
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        std::string entry = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) +
                            ":" + std::to_string(status.st_gid) + " ";
        // Only regular files are read; opening a FIFO here could block. Times are left out, so
        // rewriting a file with the same bytes counts as no change.
        if (S_ISREG(status.st_mode)) {
            entry += ReadFile(path);
        } else if (S_ISLNK(status.st_mode)) {
            entry += "-> " + std::filesystem::read_symlink(path, ignored).string();
        } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
            entry += "device " + std::to_string(status.st_rdev);
        }
        snapshot[path.substr(directory.size())] = entry;
    }
    return snapshot;
}

std::string ConvertedText(const std::string& input) {
    std::string out;
    std::size_t next = 0;
    for (;;) {
        // An empty input yields one 0x1A, which goes into the result.
        unsigned char byte = next < input.size() ? static_cast<unsigned char>(input[next++]) : 0x1A;
        if (byte == 0x0A)
            out += "\r\n";
        else if (byte != 0x0D)
            out += static_cast<char>(byte);
        // Tested after a byte was taken, so a first 0x1A is kept and a later one ends the text:
        // 0x1A, a stays whole, but a, 0x1A, b gives a.
        if (next >= input.size() || input[next] == '\x1A')
            return out;
    }
}

std::string LineFeedText(std::size_t size, unsigned seed) {
    std::string text;
    text.reserve(size + 100);
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        std::size_t length = (state >> 16) % 90;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + (state + i * 7) % 26);
        text += '\n';
    }
    // The last line may run up to 89 bytes too far, so the text is cut and can end without a line
    // feed.
    text.resize(size);
    return text;
}

bool IsRuntimeErrorLine(const std::string& output, int number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", number);
    static const std::regex Line("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    std::smatch match;
    // The whole output has to be this one line; number 5 must appear as 005.
    return std::regex_match(output, match, Line) && match[1] == digits;
}

std::map<std::string, int> CountCalls(const std::string& log_path) {
    std::map<std::string, int> counts;
    std::string log = ReadFile(log_path);
    std::size_t start = 0;
    // A last line without a line feed is not counted.
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        ++counts[log.substr(start, end - start)];
    return counts;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "program_launch.h"

#include "unprivileged_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Ends a child whose set-up failed, with the reason on its standard error.
[[noreturn]] void ChildFails(int status, const char* what) {
    // Fetched before the writes below, which may change errno.
    const char* why = std::strerror(errno);
    for (const char* text : {"launch: ", what, ": ", why, "\n"})
        (void)!write(2, text, std::strlen(text));
    // _exit skips the exit handlers and stdio buffers inherited through fork, which belong to the
    // test process.
    _exit(status);
}

// Puts the copy in the launch's own directory with mode 0755, so that another user can execute it.
// On failure it reports and answers the original path, and the launch goes on with that.
std::string CopyForOtherUser(const std::string& program, const ScratchDirectory& files) {
    const std::string copy = files / std::filesystem::path(program).filename().string();
    std::error_code error;
    std::filesystem::copy_file(program, copy, error);
    if (error || chmod(copy.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot copy " << program
                      << " for the unprivileged user: " << error.message();
        return program;
    }
    return copy;
}

} // namespace

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const LaunchOptions& options) {
    const bool switch_user = options.user == RunAs::Unprivileged;
    // Returning early leaves pid_ at -1: Ended then answers true and Wait gives the default result
    // with status -1.
    if (switch_user && WhyNoUnprivilegedUser()) {
        ADD_FAILURE() << "no unprivileged user: " << WhyNoUnprivilegedUser();
        return;
    }
    const std::string started =
        switch_user && TheUnprivilegedUser().switches ? CopyForOtherUser(program, files_) : program;
    const std::string out_name = files_ / "stdout", err_name = files_ / "stderr";
    std::string terminal_name;
    if (options.terminal) {
        // O_NOCTTY keeps this from becoming the test's controlling terminal; O_CLOEXEC keeps the
        // master side out of the started program.
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
            ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
            return;
        }
        terminal_name = ptsname(terminal_);
    }
    // Everything the child needs is made before the fork, the output files too: a program killed
    // before it started leaves them empty.
    WriteFile(out_name, "");
    WriteFile(err_name, "");
    // The pointers lead into `started` and `arguments`, which must stay unchanged until execv;
    // execv needs the null pointer at the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(started.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const unsigned short columns = options.terminal ? options.terminal->columns : 0;

    pid_ = fork();
    if (pid_ == 0) {
        int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = terminal_name.empty() ? open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                        : open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
        // On a terminal, input and error share one opening of it.
        int in = terminal_name.empty() ? open("/dev/null", O_RDONLY) : dup(err);
        if (in < 0 || out < 0 || err < 0)
            ChildFails(125, "cannot open the standard handles");
        if (!terminal_name.empty()) {
            // Raw mode is set before the program starts, so its bytes reach the master unchanged,
            // without a CR added before each LF, and input is not echoed.
            struct termios mode;
            tcgetattr(err, &mode);
            cfmakeraw(&mode);
            tcsetattr(err, TCSANOW, &mode);
            struct winsize size {};
            size.ws_col = columns;
            // 80 columns give a terminal of 80 by 25; 0 columns set the rows to 0 as well.
            size.ws_row = columns == 0 ? 0 : 25;
            ioctl(err, TIOCSWINSZ, &size);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Numbers above 2 are spare once duplicated; a handle that already has a standard number
        // must stay open.
        for (int handle : {in, out, err})
            if (handle > 2)
                close(handle);
        // Changes only the child's environment; the 1 lets a value replace one inherited from the
        // test.
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        // Comes after the output files and the terminal are opened, since the other user may have
        // no right to open them.
        if (switch_user && !BecomeUnprivilegedUser())
            ChildFails(126, "cannot become the unprivileged user");
        // After the switch, so that the run's user must be able to reach the directory itself.
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            ChildFails(126, options.directory.c_str());
        if (options.in_child)
            options.in_child();
        execv(started.c_str(), argv.data());
        // Reached only when execv failed. Together with 125 and 126 above, 127 shows which stage
        // of the set-up broke, though a program may exit with these numbers itself.
        ChildFails(127, started.c_str());
    }
    if (pid_ < 0)
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0 && !reaped_) {
        // Killing is not enough: Wait also reaps the child, so that no zombie is left. It still
        // drains the terminal, which is therefore closed last.
        kill(pid_, SIGKILL);
        Wait();
    }
    if (terminal_ >= 0)
        close(terminal_);
}

void RunningProgram::Signal(int signal_number) const {
    // Once reaped, the number may belong to another process, so nothing is sent.
    if (pid_ > 0 && !reaped_)
        kill(pid_, signal_number);
}

bool RunningProgram::Ended() {
    if (pid_ <= 0 || reaped_)
        return true;
    // Drained first, because a program blocked on a full terminal could not end however often the
    // test asks.
    DrainTerminal();
    int status = 0;
    // A child can be reaped only once, so the status is kept for Wait. While the program runs,
    // waitpid answers 0 here.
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
        // The zero timeout takes what is there without waiting; a hung-up terminal with nothing
        // left to read has no POLLIN and ends the loop too.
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
        // On a terminal the child may wait for its output to be read: poll, and read meanwhile.
        pid_t done = waitpid(pid_, &status, terminal_ >= 0 ? WNOHANG : 0);
        if (done == pid_) {
            reaped_ = true;
            // An interrupted waitpid (EINTR) matches no branch here and is simply tried again.
            raw_status_ = status;
        } else if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for the program: " << std::strerror(errno);
            return result;
        } else if (done == 0) {
            usleep(1000);
        }
    }
    // Catches output that arrived between the last drain and the program's end, and also runs when
    // Ended has already reaped the child.
    DrainTerminal();
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(raw_status_) ? WEXITSTATUS(raw_status_) : 128 + WTERMSIG(raw_status_);
    result.output = ReadFile(files_ / "stdout");
    // On a terminal the stderr file stays empty, because the child's standard error was the
    // terminal itself.
    result.console = terminal_ >= 0 ? terminal_bytes_ : ReadFile(files_ / "stderr");
    return result;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const LaunchOptions& options) {
    RunningProgram running(program, arguments, options);
    return running.Wait();
}

LaunchOptions In(const std::string& directory, RunAs user) {
    return {.directory = directory, .user = user};
}

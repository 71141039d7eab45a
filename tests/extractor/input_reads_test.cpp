// SPDX-License-Identifier: BSD-2-Clause
// quiben fetches its input in blocks of its own 30000-byte area, not the streams' default 128.
// The program's run (RunQuiben) is linked into this test and run in a child process whose host
// hooks report the size of every read through a pipe.

#include "host_interposer.h"
#include "quiben_routines.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int SizesPipe = -1;

HostCallFault NoteReadSize(const HostCallSeen& seen) {
    if (seen.call == HostCall::Read)
        (void)!write(SizesPipe, &seen.size, sizeof seen.size);
    return {};
}

// Runs "quiben IN.TXT" in the directory; answers the sizes it asked its reads for.
std::vector<std::size_t> ReadSizesOfRun(const std::string& directory, int* status) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        SizesPipe = pipe_ends[1];
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        static const HostHooks NotingHooks{.before = NoteReadSize};
        InstallHostHooks(&NotingHooks);
        char program[] = "quiben", input[] = "IN.TXT";
        char* argv[] = {program, input, nullptr};
        RunQuiben(2, argv); // ends the process itself
    }
    close(pipe_ends[1]);
    std::vector<std::size_t> sizes;
    std::size_t size = 0;
    while (read(pipe_ends[0], &size, sizeof size) == static_cast<ssize_t>(sizeof size))
        sizes.push_back(size);
    close(pipe_ends[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return sizes;
}

TEST(QuibenInput, IsReadInBlocksOf30000Bytes) {
    ScratchDirectory scratch;
    // Longer than two areas, the description at its very end.
    std::string input(70000, 'x');
    input += "@BEGIN_FILE_ID.DIZlast@END";
    WriteFile(scratch / "IN.TXT", input);
    int status = -1;
    std::vector<std::size_t> sizes = ReadSizesOfRun(scratch.path(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(scratch / "FILE_ID.DIZ"), "last");
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(sizes, std::vector<std::size_t>(sizes.size(), 30000));
}

} // namespace

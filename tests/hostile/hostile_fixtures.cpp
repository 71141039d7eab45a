// SPDX-License-Identifier: BSD-2-Clause
#include "hostile_fixtures.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <thread>
#include <unistd.h>

// Sets up files and links with chosen owners, and looks for working names or waits for a path
// during a run. MakeFile and MakeLink pass through GiveTo, so a refused change of owner comes back
// as their own failure, with the errno text.
testing::AssertionResult GiveTo(const std::string& path, uid_t owner, gid_t group) {
    if (lchown(path.c_str(), owner, group) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "cannot give " << path << " to " << owner << ": " << std::strerror(errno);
}

testing::AssertionResult MakeFile(const std::string& path, const std::string& bytes, mode_t mode,
                                  uid_t owner, gid_t group) {
    WriteFile(path, bytes);
    // Reading the bytes back is what reveals a failed or short write here.
    if (ReadFile(path) != bytes)
        return testing::AssertionFailure() << "cannot write " << path;
    // Owner first: a change of owner clears the set-id bits.
    if (testing::AssertionResult given = GiveTo(path, owner, group); !given)
        return given;
    // The umask does not filter chmod, so the file gets exactly this mode.
    if (chmod(path.c_str(), mode) != 0)
        return testing::AssertionFailure()
               << "cannot change the mode of " << path << ": " << std::strerror(errno);
    return testing::AssertionSuccess();
}

testing::AssertionResult MakeLink(const std::string& target, const std::string& path, uid_t owner,
                                  gid_t group) {
    if (symlink(target.c_str(), path.c_str()) != 0)
        return testing::AssertionFailure()
               << "cannot make the link " << path << ": " << std::strerror(errno);
    return GiveTo(path, owner, group);
}

std::vector<std::string> WorkingNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    // A directory that cannot be opened yields an empty list, just like one without working names.
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() >= 4 && name.ends_with(".$$$"))
                names.push_back(name);
        }
        closedir(listing);
    }
    return names;
}

bool SeenWhileRunning(RunningProgram& running, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        // The path is checked before the run's end: a file left by a run that has already ended
        // gives false, not true.
        if (PathExists(path))
            return !running.Ended();
        if (running.Ended())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // This failure does not stop the test, so the caller still receives false.
    ADD_FAILURE() << "neither " << path << " appeared nor did the run end within a minute";
    return false;
}

const std::string& LargeText() {
    // Built on the first call; later calls return the same string.
    static const std::string text = LineFeedText(64 << 20, 11);
    return text;
}

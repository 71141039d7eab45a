// SPDX-License-Identifier: BSD-2-Clause
#include "kit_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

// Writes, reads and removes whole files through C stdio and reports failures to one replaceable,
// process-wide handler. Failed builds the sentence from an error code and KitFailure hands it
// over. The default handler aborts, but another may return, so the helpers go on after a report
// and still give a result, such as an empty or partial string.
void PrintAndAbort(const std::string& message) {
    std::fprintf(stderr, "test kit: %s\n", message.c_str());
    std::abort();
}

KitFailureHandler Handler = PrintAndAbort;

// The C library's "e" keeps the file from a program that a test starts while it is open; the
// Windows C library has no such flag and its handles are not inherited unless asked for.
#ifdef _WIN32
constexpr const char* WriteMode = "wb";
constexpr const char* ReadMode = "rb";
#else
constexpr const char* WriteMode = "wbe";
constexpr const char* ReadMode = "rbe";
#endif

void Failed(const char* what, const std::string& path, int error) {
    KitFailure(std::string("cannot ") + what + " " + path + ": " + std::strerror(error));
}

} // namespace

void SetKitFailureHandler(KitFailureHandler handler) {
    // Null brings the default back, so KitFailure can call the handler without a check.
    Handler = handler ? handler : PrintAndAbort;
}

void KitFailure(const std::string& message) {
    Handler(message);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), WriteMode);
    if (!file) {
        Failed("write", path, errno);
        return;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may overwrite errno.
    int error = errno;
    // Buffered bytes may reach the file only here, so a failed close counts as a failed write. An
    // earlier write error is kept as the cause.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        Failed("write", path, error);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), ReadMode);
    if (!file) {
        Failed("read", path, errno);
        return bytes;
    }
    char block[4096];
    // fread gives 0 at the end and on an error alike; ferror tells them apart below, and the bytes
    // read so far are still returned.
    while (std::size_t got = std::fread(block, 1, sizeof block, file))
        bytes.append(block, got);
    if (std::ferror(file))
        Failed("read", path, errno);
    std::fclose(file);
    return bytes;
}

std::string TakeFile(const std::string& path) {
    // A failed read does not stop the removal, so a missing file is reported twice.
    std::string bytes = ReadFile(path);
    if (std::remove(path.c_str()) != 0)
        Failed("remove", path, errno);
    return bytes;
}

bool PathExists(const std::string& path) {
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status;
    // False for any failure of lstat, including a directory on the way that may not be searched.
    return lstat(path.c_str(), &status) == 0;
#endif
}

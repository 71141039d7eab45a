#include "fuzz_support.h"

#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ScratchDirectory;
int PreviousDirectory = -1;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDirectory, ignored);
}

const std::string& Scratch() {
    if (ScratchDirectory.empty()) {
        // A file system in memory when there is one: creating and truncating files on a disk
        // costs more than the run itself.
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/tools-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("tools-fuzz: cannot make a private directory");
            std::abort();
        }
        ScratchDirectory = pattern;
        std::atexit(RemoveScratch);
        __sanitizer_set_death_callback(RemoveScratch);
    }
    return ScratchDirectory;
}

[[noreturn]] void HostCallFailed(const char* call, int error) {
    LeaveScratch();
    RemoveScratch();
    std::fprintf(stderr, "tools-fuzz: host call %s failed: %s\n", call, std::strerror(error));
    std::abort();
}

int Checked(const char* call, int error) {
    if (error != 0)
        HostCallFailed(call, error);
    return 0;
}

int OpenRead(const char* name, host::Handle* handle) {
    return Checked("OpenRead", host::SystemFiles.OpenRead(name, handle));
}

int Create(const char* name, host::Handle* handle) {
    return Checked("Create", host::SystemFiles.Create(name, handle));
}

int Read(host::Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got) {
    return Checked("Read", host::SystemFiles.Read(handle, buffer, size, got));
}

int Write(host::Handle handle, const unsigned char* bytes, std::size_t count,
          std::size_t* written) {
    Checked("Write", host::SystemFiles.Write(handle, bytes, count, written));
    if (*written != count)
        HostCallFailed("Write (short)", ENOSPC);
    return 0;
}

int Close(host::Handle handle) {
    return Checked("Close", host::SystemFiles.Close(handle));
}

int ProbeRegularFile(const char* name) {
    return Checked("ProbeRegularFile", host::SystemFiles.ProbeRegularFile(name));
}

void HexDump(const char* label, std::string_view bytes) {
    constexpr std::size_t Shown = 512;
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < Shown; ++i)
        std::fprintf(stderr, "%s%02X", i % 32 == 0 ? "\n  " : " ",
                     static_cast<unsigned char>(bytes[i]));
    std::fprintf(stderr, "%s\n", bytes.size() > Shown ? "\n  ..." : "");
}

} // namespace

std::string ScratchFile(std::string_view name) {
    return Scratch() + "/" + std::string(name);
}

void EnterScratch() {
    PreviousDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (PreviousDirectory < 0 || chdir(Scratch().c_str()) != 0) {
        std::perror("tools-fuzz: cannot enter the private directory");
        std::abort();
    }
}

void LeaveScratch() {
    if (PreviousDirectory < 0)
        return;
    if (fchdir(PreviousDirectory) != 0)
        std::perror("tools-fuzz: cannot go back to the previous directory");
    close(PreviousDirectory);
    PreviousDirectory = -1;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "tools-fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool FileIsThere(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

void InstallStrictHost() {
    static host::FileCalls strict = host::SystemFiles;
    strict.OpenRead = OpenRead;
    strict.Create = Create;
    strict.Read = Read;
    strict.Write = Write;
    strict.Close = Close;
    strict.ProbeRegularFile = ProbeRegularFile;
    host::InstallFileCalls(&strict);
}

void ReportMismatch(const char* what, std::string_view input, std::string_view expected,
                    std::string_view actual) {
    LeaveScratch();
    RemoveScratch();
    std::fprintf(stderr, "tools-fuzz: %s differs from the model\n", what);
    HexDump("input", input);
    HexDump("expected", expected);
    HexDump("actual", actual);
    std::abort();
}

std::string TextAsRead(std::string_view bytes) {
    if (bytes.empty())
        return "\x1A";
    return std::string(bytes.substr(0, bytes.find('\x1A', 1)));
}

std::string WithPcLineEnds(std::string_view bytes) {
    std::string out;
    for (char byte : bytes) {
        if (byte == '\n')
            out += "\r\n";
        else if (byte != '\r')
            out += byte;
    }
    return out;
}

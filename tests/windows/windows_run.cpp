// SPDX-License-Identifier: BSD-2-Clause
#include "windows_run.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The build tree's POSIX path as wine shows it: on drive Z:, which is the root.
std::string OnDriveZ(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    std::string on_drive = "Z:";
    on_drive += path;
    return on_drive;
}

std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    return "\"" + argument + "\"";
}

void RemoveTree(const std::string& directory) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = directory + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(directory.c_str());
}

void ReadTreeInto(const std::string& root, const std::string& prefix, DirectoryTree& tree) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((root + "\\" + prefix + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[prefix + name + "\\"] = "";
            ReadTreeInto(root, prefix + name + "\\", tree);
        } else {
            tree[prefix + name] = ReadFile(root + "\\" + prefix + name);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

// A test process that used the support library keeps its directories open until it ends, so its
// scratch directories outlive it; the next test removes those of processes that are gone.
void RemoveLeftovers(const std::string& temporary) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((temporary + "vornak-tests-*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        DWORD owner = std::strtoul(entry.cFileName + sizeof "vornak-tests-" - 1, nullptr, 10);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, owner);
        bool alive = process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (process)
            CloseHandle(process);
        if (!alive)
            RemoveTree(temporary + entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

} // namespace

std::string VornakProgram() {
    return OnDriveZ(VORNAK_PATH);
}

std::string QuibenProgram() {
    return OnDriveZ(QUIBEN_PATH);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory) {
    std::string command = Quoted(program);
    for (const std::string& argument : arguments)
        command += " " + Quoted(argument);
    std::string output_name = directory + ".stdout";
    std::string console_name = directory + ".stderr";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(output_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, 0, nullptr);
    HANDLE console = CreateFileA(console_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = console;
    PROCESS_INFORMATION process{};
    ProgramResult result;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(),
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        result.status = status;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(output);
    CloseHandle(console);
    CloseHandle(input);
    result.output = ReadFile(output_name);
    result.console = ReadFile(console_name);
    DeleteFileA(output_name.c_str());
    DeleteFileA(console_name.c_str());
    return result;
}

ScratchDirectory::ScratchDirectory() {
    static std::atomic<int> counter;
    char temporary[MAX_PATH + 1];
    GetTempPathA(sizeof temporary, temporary);
    if (counter == 0)
        RemoveLeftovers(temporary);
    std::ostringstream name;
    name << temporary << "vornak-tests-" << GetCurrentProcessId() << "-" << counter++;
    root_ = name.str();
    work_ = root_ + "\\work";
    RemoveTree(root_);
    if (!CreateDirectoryA(root_.c_str(), nullptr) || !CreateDirectoryA(work_.c_str(), nullptr))
        throw std::runtime_error("cannot make " + work_);
}

ScratchDirectory::~ScratchDirectory() {
    RemoveTree(root_);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeDirectory(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr))
        throw std::runtime_error("cannot make " + path);
}

void SetReadOnly(const std::string& path) {
    if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot mark " + path + " read-only");
}

DirectoryTree ReadTree(const std::string& directory) {
    DirectoryTree tree;
    ReadTreeInto(directory, "", tree);
    return tree;
}

void MakeTree(const std::string& directory, const DirectoryTree& tree) {
    for (const auto& [name, bytes] : tree) {
        if (!name.empty() && name.back() == '\\')
            MakeDirectory(directory + "\\" + name.substr(0, name.size() - 1));
        else
            WriteFile(directory + "\\" + name, bytes);
    }
}

HeldFile::HeldFile(const std::string& path, unsigned long access, unsigned long share) {
    HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

HeldFile::~HeldFile() {
    if (handle_)
        CloseHandle(handle_);
}

// SPDX-License-Identifier: BSD-2-Clause
#include "windows_run.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

// The build tree's POSIX path as wine shows it: on drive Z:, which is the root.
std::string OnDriveZ(std::string path) {
    // With the colon added below, /build/a.exe becomes Z:\build\a.exe. Only forward slashes
    // change, so the path must be absolute to make sense after the drive.
    for (char& c : path)
        if (c == '/')
            c = '\\';
    std::string on_drive = "Z:";
    on_drive += path;
    return on_drive;
}

// The quotes keep an argument with blanks or tabs in one piece, and an empty argument still counts
// as one because it goes out as a pair of quotes. Anything else is passed bare.
std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    return "\"" + argument + "\"";
}

// In the long form, so that names past MAX_PATH go too.
void RemoveTreeW(const std::wstring& directory) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // The search also lists the directory itself and its parent. Following either would
            // recurse without end or climb out of the tree being removed.
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = directory + L"\\" + name;
            // DeleteFileW refuses a read-only file, and tests make such files through SetReadOnly,
            // so the attributes are reset before the entry is removed.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        // The search holds the directory open, so it has to end before the directory can be
        // removed below.
        FindClose(search);
    }
    // No result is checked: a directory that does not exist, or that something still holds open,
    // is passed over silently. ScratchDirectory relies on this when it clears a name that is
    // usually free.
    RemoveDirectoryW(directory.c_str());
}

void RemoveTree(const std::string& directory) {
    // The prefix turns off the system's own path handling, so the directory must be absolute and
    // written with backslashes: C:\Temp\x goes in as \\?\C:\Temp\x.
    RemoveTreeW(L"\\\\?\\" + WideName(directory));
}

void ReadTreeInto(const std::string& root, const std::string& prefix, TreeContents& tree) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(WideName(root + "\\" + prefix + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = NarrowName(entry.cFileName);
        if (name == "." || name == "..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The directory gets an entry of its own before its contents are read, so an empty one
            // still shows in the tree.
            tree[prefix + name] = DirectoryEntry;
            ReadTreeInto(root, prefix + name + "\\", tree);
        } else {
            tree[prefix + name] = ReadFile(root + "\\" + prefix + name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// A test process that used the support library keeps its directories open until it ends, so its
// scratch directories outlive it; the next test removes those of processes that are gone.
void RemoveLeftovers(const std::string& temporary) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(WideName(temporary + "vornak-tests-*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = NarrowName(entry.cFileName);
        // The sizeof counts the terminating null, hence the minus one: 13 characters are skipped.
        // The conversion stops at the next dash, so vornak-tests-412-0 gives process 412. The name
        // must therefore keep the form the ScratchDirectory constructor gives it.
        DWORD owner = std::strtoul(name.c_str() + sizeof "vornak-tests-" - 1, nullptr, 10);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, owner);
        // A process handle becomes signaled when the process ends, so a wait of zero that times
        // out means it is still running. A process that cannot be opened counts as gone. This
        // process finds itself alive, and so keeps its own directories.
        bool alive = process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (process)
            CloseHandle(process);
        if (!alive)
            RemoveTree(temporary + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

} // namespace

const std::string VornakPath = OnDriveZ(VORNAK_PATH);
const std::string QuibenPath = OnDriveZ(QUIBEN_PATH);

namespace {

std::string HolderProgram() {
    return OnDriveZ(FILE_HOLDER_PATH);
}

} // namespace

namespace {

HANDLE Inheritable(const std::string& name, DWORD access, DWORD disposition) {
    // The TRUE marks the handle as inheritable; without it the child would be given handle values
    // that mean nothing in its own process.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(WideName(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, 0, nullptr);
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    // The program must come first and be quoted like the rest, because StartProcess passes no
    // separate program name and CreateProcessW takes it from the first word of the line.
    std::string command = Quoted(program);
    for (const std::string& argument : arguments)
        command += " " + Quoted(argument);
    return command;
}

// Starts the command line with the standard handles given (they must be inheritable), in the
// directory or, for nullptr, in this process's current one.
struct StandardHandles {
    HANDLE input, output, error;
};
bool StartProcess(const std::string& command, const char* directory, const StandardHandles& handles,
                  PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles set below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles.input;
    startup.hStdOutput = handles.output;
    startup.hStdError = handles.error;
    std::wstring wide = WideName(command);
    // CreateProcessW may write into its command line, so it gets a modifiable copy with its own
    // terminating null instead of the string's constant buffer.
    std::vector<wchar_t> line(wide.begin(), wide.end());
    line.push_back(L'\0');
    std::wstring wide_directory = directory ? WideName(directory) : L"";
    // Under wine with many tests at once a start now and then fails for want of a resource of
    // its own; the program never ran, so a second try tests the same thing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           directory ? wide_directory.c_str() : nullptr, &startup, &process))
            return true;
        Sleep(50);
    }
    return false;
}

// A started run: its process and the files its output goes to.
struct StartedRun {
    PROCESS_INFORMATION process{};
    bool started = false;
    DWORD start_error = 0;
    std::string output_name, console_name;
};

StartedRun Start(const Invocation& run, const std::string& directory, const std::string& tag) {
    StartedRun started;
    // The directory has no trailing backslash, so the name lands beside it and not inside: for
    // ...\work and the tag -1 the file is ...\work-1.stdout. Captured output thus stays out of the
    // tree a test looks at, and the tag keeps runs started together from sharing a file.
    started.output_name = directory + tag + ".stdout";
    started.console_name = directory + tag + ".stderr";
    HANDLE output = Inheritable(started.output_name, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE console = Inheritable(started.console_name, GENERIC_WRITE, CREATE_ALWAYS);
    // Reading from NUL gives end of file at once, so a program that reads its input cannot hang
    // waiting for someone to type.
    HANDLE input = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    started.started = StartProcess(CommandLine(run.program, run.arguments), directory.c_str(),
                                   {input, output, console}, started.process);
    if (!started.started)
        started.start_error = GetLastError();
    // The child has its own copies by now. If these stayed open, runs started later by RunTogether
    // would inherit them too, and Finish could not delete the files, since they are opened without
    // delete sharing.
    CloseHandle(output);
    CloseHandle(console);
    CloseHandle(input);
    return started;
}

// To be called once for each started run, since it closes the process handles and deletes the
// output files. For a run that never started, the status stays at 0xFFFFFFFF and the reason is
// added to the output, where a failing test will show it.
ProgramResult Finish(StartedRun& started) {
    ProgramResult result;
    if (started.started) {
        // The output is complete only when the process has ended, so the wait comes before the
        // files are read.
        WaitForSingleObject(started.process.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(started.process.hProcess, &status);
        result.status = status;
        CloseHandle(started.process.hThread);
        CloseHandle(started.process.hProcess);
    }
    result.output = ReadFile(started.output_name);
    if (!started.started)
        result.output +=
            "(the process could not be started: error " + std::to_string(started.start_error) + ")";
    result.console = ReadFile(started.console_name);
    DeleteFileW(WideName(started.output_name).c_str());
    DeleteFileW(WideName(started.console_name).c_str());
    return result;
}

} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory) {
    StartedRun started = Start({program, arguments}, directory, "");
    return Finish(started);
}

std::vector<ProgramResult> RunTogether(const std::vector<Invocation>& runs,
                                       const std::string& directory) {
    // Two separate loops: everything is started before anything is waited for, otherwise the runs
    // would go one after another. The results follow the order of the runs, whichever ends first.
    std::vector<StartedRun> started;
    for (std::size_t i = 0; i < runs.size(); ++i)
        started.push_back(Start(runs[i], directory, "-" + std::to_string(i)));
    std::vector<ProgramResult> results;
    for (StartedRun& run : started)
        results.push_back(Finish(run));
    return results;
}

ScratchDirectory::ScratchDirectory() {
    static std::atomic<int> counter;
    wchar_t wide_temporary[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, wide_temporary);
    std::string temporary = NarrowName(wide_temporary);
    // The sweep happens while this process has not yet numbered a directory, so later objects do
    // not repeat it.
    if (counter == 0)
        RemoveLeftovers(temporary);
    std::ostringstream name;
    // The process number keeps test processes apart and tells RemoveLeftovers whose directory it
    // is; the counter keeps objects within one process apart. The third directory of process 412
    // is vornak-tests-412-2.
    name << temporary << "vornak-tests-" << GetCurrentProcessId() << "-" << counter++;
    root_ = name.str();
    work_ = root_ + "\\work";
    // Windows reuses process numbers, so an earlier process may have left a directory of this very
    // name, and CreateDirectoryW fails on one that exists.
    RemoveTree(root_);
    if (!CreateDirectoryW(WideName(root_).c_str(), nullptr) ||
        !CreateDirectoryW(WideName(work_).c_str(), nullptr))
        throw std::runtime_error("cannot make " + work_);
}

ScratchDirectory::~ScratchDirectory() {
    RemoveTree(root_);
}

void MakeDirectory(const std::string& path) {
    // Only the last part of the path is made: the parent must exist already, and a directory that
    // is already there is an error.
    if (!CreateDirectoryW(WideName(path).c_str(), nullptr))
        throw std::runtime_error("cannot make " + path);
}

void SetReadOnly(const std::string& path) {
    if (!SetFileAttributesW(WideName(path).c_str(), FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot mark " + path + " read-only");
}

std::string AccessListOf(const std::string& path) {
    // The backup flag is what lets CreateFileW open a directory as well as a file. Asking for no
    // more than READ_CONTROL is enough to read the list.
    HANDLE file = CreateFileW(WideName(path).c_str(), READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path + " to read its access list");
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The list points into the descriptor, so the descriptor is the one allocation to free here.
    DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &list, nullptr, &descriptor);
    CloseHandle(file);
    if (error != ERROR_SUCCESS)
        throw std::runtime_error("cannot read the access list of " + path);
    char* text = nullptr;
    BOOL converted = ConvertSecurityDescriptorToStringSecurityDescriptorA(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    // Freed before the result is checked, so the throw below does not leak it. The text is an
    // allocation of its own and is freed after it has been copied.
    LocalFree(descriptor);
    if (!converted)
        throw std::runtime_error("cannot write out the access list of " + path);
    std::string answer = text;
    LocalFree(text);
    return answer;
}

namespace {

// A new file or directory made with the access list: wine keeps a list as Unix permission bits,
// and one given at the create is kept whole, where one given later takes in the bits of the
// directories above.
void MakeWithAccessList(const std::string& path, const std::string& list,
                        const std::string* bytes) {
    // A null bytes pointer asks for a directory; a pointer to an empty string asks for an empty
    // file.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(list.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        throw std::runtime_error("not an access list: " + list);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    bool made = false;
    if (!bytes) {
        made = CreateDirectoryW(WideName(path).c_str(), &attributes);
    } else {
        // CREATE_NEW fails if the file exists. That matters because the access list is applied
        // only to a file the call creates; an existing one would keep the list it had.
        HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                  0, nullptr);
        DWORD written = 0;
        made =
            file != INVALID_HANDLE_VALUE &&
            WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr) &&
            written == bytes->size();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    // The descriptor must last until the create is done, and is freed before the throw so that a
    // failure does not leak it.
    LocalFree(descriptor);
    if (!made)
        throw std::runtime_error("cannot make " + path + " with the access list " + list);
}

} // namespace

void MakeDirectoryWithAccessList(const std::string& path, const std::string& list) {
    MakeWithAccessList(path, list, nullptr);
}

void WriteFileWithAccessList(const std::string& path, const std::string& bytes,
                             const std::string& list) {
    MakeWithAccessList(path, list, &bytes);
}

bool SystemKeepsListsGivenLater(const ScratchDirectory& scratch, const std::string& list) {
    const std::string probe = scratch / "LIST.PROBE";
    // The probe is made first with whatever list it gets by default, so that the list under test
    // is truly one given later.
    WriteFile(probe, "");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(list.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        throw std::runtime_error("not an access list: " + list);
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    // The list read here lies inside the descriptor, which must therefore not be freed until
    // SetSecurityInfo has used it.
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    HANDLE file = CreateFileW(WideName(probe).c_str(), READ_CONTROL | WRITE_DAC, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    DWORD error = file == INVALID_HANDLE_VALUE
                      ? GetLastError()
                      : SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    LocalFree(descriptor);
    // The comparison is text against text, so the list must be spelled just as the system writes
    // it out; an equivalent one in another spelling counts as not kept. After an error the list is
    // not read back at all.
    bool kept = error == ERROR_SUCCESS && AccessListOf(probe) == list;
    DeleteFileW(WideName(probe).c_str());
    return kept;
}

std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw std::runtime_error("cannot open the process's token");
    // The call puts a TOKEN_USER at the start of the buffer and the identifier it points to behind
    // it, so the room must be larger than the structure and aligned for it.
    alignas(TOKEN_USER) unsigned char room[256];
    DWORD size = 0;
    BOOL read = GetTokenInformation(token, TokenUser, room, sizeof room, &size);
    CloseHandle(token);
    char* text = nullptr;
    // The buffer is looked at only if the read succeeded, as the pointer in it has no meaning
    // otherwise.
    if (!read || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(room)->User.Sid, &text))
        throw std::runtime_error("cannot read the running user's identifier");
    std::string answer = text;
    LocalFree(text);
    return answer;
}

TreeContents ContentsOfTree(const std::string& directory) {
    TreeContents tree;
    ReadTreeInto(directory, "", tree);
    return tree;
}

void MakeTree(const std::string& directory, const TreeContents& tree) {
    // A directory's entry has to come before the entries inside it, because MakeDirectory does not
    // make missing parents. The top directory must exist beforehand.
    for (const auto& [name, bytes] : tree) {
        if (bytes == DirectoryEntry)
            MakeDirectory(directory + "\\" + name);
        else
            WriteFile(directory + "\\" + name, bytes);
    }
}

HeldFile::HeldFile(const std::string& path, unsigned long access, unsigned long share) {
    HANDLE handle =
        CreateFileW(WideName(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    // A failed CreateFileW answers INVALID_HANDLE_VALUE, which is not null. Turning it into null
    // gives held() and the destructor one value to test. A refusal does not throw, so a test can
    // expect it and ask held().
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

HeldFile::~HeldFile() {
    if (handle_)
        CloseHandle(handle_);
}

bool SystemReplacesHeldFiles(const ScratchDirectory& scratch) {
    std::string source = scratch / "probe-source", target = scratch / "probe-target";
    WriteFile(source, "new");
    WriteFile(target, "old");
    // Share mode 7 is the read, write and delete bits together (1 + 2 + 4), so this reader itself
    // forbids nothing and the answer depends on the system's rename alone.
    HANDLE reader =
        CreateFileW(WideName(target).c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    // Renaming through a handle needs DELETE access on the file being moved.
    HANDLE moved =
        CreateFileW(WideName(source).c_str(), DELETE, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    wchar_t wide[MAX_PATH * 2] = {};
    std::wstring wide_target = WideName(target);
    // The array starts zeroed and at most 519 of its 520 characters are filled, so the name always
    // ends in a null.
    wide_target.copy(wide, MAX_PATH * 2 - 1);
    // The structure ends in a name of variable length, so the record is given room for the whole
    // array behind it, aligned for the cast.
    alignas(FILE_RENAME_INFO) unsigned char record[sizeof(FILE_RENAME_INFO) + sizeof wide] = {};
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record);
    rename->Flags = 0x1 | 0x2; // replace if it exists, POSIX semantics
    // The length is in bytes and leaves out the terminating null: a name of 10 characters gives
    // 20.
    rename->FileNameLength = static_cast<DWORD>(wcslen(wide) * sizeof(wchar_t));
    wmemcpy(rename->FileName, wide, wcslen(wide) + 1);
    bool replaced = SetFileInformationByHandle(moved, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22),
                                               record, sizeof record);
    // Both handles are closed before the probes are deleted, so that neither name lingers in the
    // scratch directory. If the rename worked, the source is already gone and its delete simply
    // fails.
    CloseHandle(moved);
    CloseHandle(reader);
    DeleteFileW(WideName(source).c_str());
    DeleteFileW(WideName(target).c_str());
    return replaced;
}

unsigned long KeptAttributes(const ScratchDirectory& scratch, unsigned long attributes) {
    std::string probe = scratch / "probe-attributes";
    WriteFile(probe, "");
    std::wstring wide = WideName(probe);
    SetFileAttributesW(wide.c_str(), attributes);
    // The mask drops what the system adds by itself: if 0x6 was asked for and the file shows 0x22,
    // the answer is 0x2.
    unsigned long kept = GetFileAttributesW(wide.c_str()) & attributes;
    // A probe that kept the read-only attribute could not be deleted, so it is cleared first.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
    return kept;
}

Holder::Holder(const std::string& path, const std::string& mode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_input = nullptr, child_output = nullptr;
    HANDLE input = nullptr, output = nullptr;
    if (!CreatePipe(&child_input, &input, &inherit, 0) ||
        !CreatePipe(&output, &child_output, &inherit, 0))
        throw std::runtime_error("cannot make the holder's pipes");
    // The pipes were made with all four ends inheritable. If the child also got this process's end
    // of its input, closing that end in Release would not bring the child an end of file, and both
    // sides would wait forever.
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    std::string command = CommandLine(HolderProgram(), {path, mode});
    PROCESS_INFORMATION process{};
    bool started =
        StartProcess(command, nullptr, {child_input, child_output, child_output}, process);
    // The child's ends are closed here once it has them; otherwise the output pipe would keep a
    // writer in this process, and reading it would never end after the child is gone.
    CloseHandle(child_input);
    CloseHandle(child_output);
    input_ = input;
    output_ = output;
    if (!started)
        throw std::runtime_error("cannot start " + command);
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    char byte = 0;
    DWORD got = 0;
    // This is the Win32 ReadFile, not the kit's. It takes one byte at a time so as to stop exactly
    // at the line's end, leaving anything after it in the pipe for Release. If the child ends
    // early, the loop ends with what has come so far.
    while (ReadFile(output_, &byte, 1, &got, nullptr) && got == 1 && byte != '\n')
        answer_ += byte;
}

std::string Holder::Release() {
    std::string said;
    // Closing the input is the signal to let go. Setting it to null makes a second call, such as
    // the destructor's, do nothing and answer an empty string.
    if (input_) {
        CloseHandle(input_);
        input_ = nullptr;
        char buffer[128];
        DWORD got = 0;
        // Read to the end before waiting for the process: a child with more to say than the pipe
        // holds would block on its write and never end.
        while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got != 0)
            said.append(buffer, got);
        WaitForSingleObject(process_, INFINITE);
    }
    return said;
}

Holder::~Holder() {
    // Covers a test that did not call Release itself, so the other program has ended before its
    // handles are closed.
    Release();
    if (output_)
        CloseHandle(output_);
    if (process_)
        CloseHandle(process_);
}

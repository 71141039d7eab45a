// SPDX-License-Identifier: BSD-2-Clause
// The support library over the Win32 host: the names, the probe, the renames, the streams and the
// error numbers, as the system under wine answers them.
#include "console.h"
#include "file_names.h"
#include "host_errors.h"
#include "host_paths.h"
#include "split_path_cases.h"
#include "text_stream.h"
#include "wide_command_line.h"
#include "windows_run.h"
#include "wtf8.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace {

TEST(WindowsSplitPath, BackslashSlashAndColonEndTheDirectory) {
    std::vector<SplitPathCase> cases = SplitPathCasesOfEveryHost();
    const SplitPathCase own[] = {
        {"C:\\UP\\NOTES.TXT", "C:\\UP\\", "NOTES", ".TXT"},
        {"D:README", "D:", "README", ""},
        {"D:\\OLD.DIR\\README", "D:\\OLD.DIR\\", "README", ""},
        {"D:\\TEXT\\", "D:\\TEXT\\", "", ""},
        {"TEXT/README.TXT", "TEXT/", "README", ".TXT"},
        {"UP\\SUB/MIXED.NAME.TXT", "UP\\SUB/", "MIXED", ".NAME.TXT"},
        {"\\\\SERVER\\SHARE\\A.B", "\\\\SERVER\\SHARE\\", "A", ".B"},
        {"VERYLONGNAME.TEXT", "", "VERYLONGNAME", ".TEXT"},
        // A long name is taken whole: a directory deeper than the old 260-character limit works.
        {"C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'n') + ".TXT",
         "C:\\" + std::string(300, 'd') + "\\", std::string(200, 'n'), ".TXT"},
    };
    cases.insert(cases.end(), std::begin(own), std::end(own));
    ExpectSplits(cases);
}

// The wide command line, split as the C runtime splits it for wmain; each argument as WTF-8.
TEST(WindowsCommandLine, SplitsAsTheCRuntimeAndKeepsEveryUnit) {
    const struct {
        const wchar_t* line;
        std::vector<std::string> arguments; // the program's name first
    } cases[] = {
        {L"v \"a b c\" d e", {"v", "a b c", "d", "e"}},
        {L"v \"ab\\\"c\" \"\\\\\" d", {"v", "ab\"c", "\\", "d"}},
        {L"v a\\\\\\b d\"e f\"g h", {"v", "a\\\\\\b", "de fg", "h"}},
        {L"v a\\\\\\\"b c d", {"v", "a\\\"b", "c", "d"}},
        {L"v a\\\\\\\\\"b c\" d e", {"v", "a\\\\b c", "d", "e"}},
        // Two quotes inside a quoted part are one, and the part goes on.
        {L"v a\"b\"\" c d", {"v", "ab\" c d"}},
        {L"v \"a\"\" b\"", {"v", "a\" b"}},
        {L"v \"\"\"a", {"v", "\"a"}},
        {L"v \"\" \"my notes.txt\"", {"v", "", "my notes.txt"}},
        {L"v \"a b", {"v", "a b"}},
        {L"v\t a \t b\t", {"v", "a", "b"}},
        // The program's name: quotes dropped, backslashes plain, a leading blank ends it empty.
        {L"\"C:\\pro gram\"x y", {"C:\\pro gramx", "y"}},
        {L"C:\\v\\\"\" z", {"C:\\v\\", "z"}},
        {L" v x", {"", "v", "x"}},
        {L"", {""}},
        // No wildcard is expanded.
        {L"v *.TXT ?", {"v", "*.TXT", "?"}},
        // Every character as it was typed: Greek, full-width, CJK; a pair is one character of
        // four bytes, also when a quote stands between its halves; an unpaired surrogate is its
        // own three bytes.
        {L"v \u03A9mega.txt \uFF21.txt \u4E2D\u6587",
         {"v", "\xCE\xA9mega.txt", "\xEF\xBC\xA1.txt", "\xE4\xB8\xAD\xE6\x96\x87"}},
        {L"v \xD83D\xDE00 \xD83D\"\"\xDE00", {"v", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}},
        {L"v a\xD800z \xDC00\xD800", {"v", "a\xED\xA0\x80z", "\xED\xB0\x80\xED\xA0\x80"}},
    };
    static host::wide::Arguments split;
    for (const auto& c : cases) {
        SCOPED_TRACE(NarrowName(c.line));
        host::wide::SplitCommandLine(c.line, &split);
        std::vector<std::string> arguments(split.words, split.words + split.count);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(split.words[split.count], nullptr);
    }
}

// Every sequence of UTF-16 units has one WTF-8 form and comes back from it unit for unit; bytes of
// no such form are refused, so that no two names reach one file.
TEST(WindowsNames, EveryUnitSequenceRoundTripsThroughWtf8) {
    const struct {
        std::wstring units;
        std::string bytes;
    } cases[] = {
        {L"A.TXT", "A.TXT"},
        {L"R\u00E9sum\u00E9", "R\xC3\xA9sum\xC3\xA9"},
        {L"\u4E2D\uFF21", "\xE4\xB8\xAD\xEF\xBC\xA1"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {L"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {L"a\xD800", "a\xED\xA0\x80"},
        {L"\xDFFF"
         L"b",
         "\xED\xBF\xBF"
         "b"},
        {L"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        char bytes[64];
        std::size_t length = host::wtf8::Encode(c.units.data(), c.units.size(), bytes);
        EXPECT_EQ(std::string(bytes, length), c.bytes);
        wchar_t units[16];
        std::size_t count = 0;
        ASSERT_EQ(host::wtf8::Decode(c.bytes, units, 16, &count), 0);
        EXPECT_EQ(std::wstring(units, count), c.units);
    }
    const std::string refused[] = {
        "\xFF",
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xF4\x90\x80\x80",
        "\xE4\xB8",
        "\x80",
        "\xC3(",
        "\xF0\x90\x80",
        "\xED\xA0\xBD\xED\xB8\x80", // a pair written as two surrogates
    };
    for (const std::string& bytes : refused) {
        SCOPED_TRACE(bytes);
        wchar_t units[16];
        std::size_t count = 0;
        EXPECT_EQ(host::wtf8::Decode(bytes, units, 16, &count), ERROR_NO_UNICODE_TRANSLATION);
    }
    wchar_t units[3];
    std::size_t count = 0;
    EXPECT_EQ(host::wtf8::Decode("abc", units, 3, &count), host::NameTooLong);
}

// A name reaches the wide calls unit for unit, an unpaired surrogate included; a name that the
// system would shorten on its way to the full path reaches nothing.
TEST(WindowsNames, NamesReachTheSystemAsTyped) {
    ScratchDirectory scratch;
    static host::paths::WidePath path;
    const struct {
        std::string name;
        std::wstring ending;
    } cases[] = {
        {"\xCE\xA9mega.txt", L"\\\u03A9mega.txt"},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", L"\\\u4E2D\xD83D\xDE00"},
        {"A\xED\xA0\x80.TXT", L"\\A\xD800.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host::paths::LocateName((scratch / c.name).c_str(), &path), 0);
        std::wstring full = path.text;
        ASSERT_GE(full.size(), c.ending.size());
        EXPECT_EQ(full.substr(full.size() - c.ending.size()), c.ending);
    }
    for (const std::string name : {"NOTES.TXT.", "NOTES.TXT ", "SUB.\\A.TXT", "SUB \\A.TXT", "...",
                                   "C:NOTES.TXT.", "\\\\.\\C:\\NOTES.TXT."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host::paths::LocateName(name.c_str(), &path), ERROR_INVALID_NAME);
    }
    EXPECT_EQ(host::paths::LocateName("\xC0\xAF", &path), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(WindowsFileExists, AnswersTrueOnlyForAFileItMayReadAndWrite) {
    ScratchDirectory scratch;
    WriteFile(scratch / "PLAIN.TXT", "plain");
    WriteFile(scratch / "RO.TXT", "read-only");
    SetReadOnly(scratch / "RO.TXT");
    MakeDirectory(scratch / "DIR");
    WriteFile(scratch / "HELD.TXT", "held");
    WriteFile(scratch / "SHARED.TXT", "shared");
    HeldFile held(scratch / "HELD.TXT", GENERIC_WRITE, FILE_SHARE_READ);
    HeldFile shared(scratch / "SHARED.TXT", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(held.held() && shared.held());
    const struct {
        std::string name;
        bool exists;
    } cases[] = {
        {scratch / "PLAIN.TXT", true},
        {scratch / "SHARED.TXT", true}, // held by a writer that shares writing
        {scratch / "RO.TXT", false},
        {scratch / "DIR", false},
        {scratch / "HELD.TXT", false}, // held by a writer that shares reading only
        {scratch / "MISSING.TXT", false},
        {scratch / "NODIR\\PLAIN.TXT", false},
        {scratch / "P*.TXT", false},
        {scratch / "PLAIN.T?T", false},
        // The system would open PLAIN.TXT for these; they name no file.
        {scratch / "PLAIN.TXT.", false},
        {scratch / "PLAIN.TXT ", false},
        {scratch.path() + "\\.\\PLAIN.TXT", true},
        {"NUL", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(c.name), c.exists);
        EXPECT_EQ(PendingError, 0);
    }
    EXPECT_EQ(ReadFile(scratch / "PLAIN.TXT"), "plain");
}

TEST(WindowsFileExists, SlashesAndDrivesNameTheSameFile) {
    ScratchDirectory scratch;
    MakeDirectory(scratch / "SUB");
    WriteFile(scratch / "SUB\\A.TXT", "a");
    std::string with_slashes = scratch.path() + "/SUB/A.TXT";
    EXPECT_TRUE(FileExists(with_slashes));
    EXPECT_TRUE(SameFile(with_slashes, scratch / "SUB\\A.TXT"));
    EXPECT_FALSE(SameFile(scratch / "SUB\\A.TXT", scratch / "SUB\\B.TXT"));
}

// A directory that the run named is held: another process can neither rename nor remove it, so
// the run's later calls cannot land in another directory of the same name.
TEST(WindowsFileExists, TheDirectoryOfANameIsHeldForTheRun) {
    ScratchDirectory scratch;
    MakeDirectory(scratch / "SUB");
    WriteFile(scratch / "SUB\\A.TXT", "a");
    ASSERT_TRUE(FileExists(scratch / "SUB\\A.TXT"));
    EXPECT_FALSE(MoveFileExA((scratch / "SUB").c_str(), (scratch / "MOVED").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(PathExists(scratch / "SUB\\A.TXT"));
}

// Opens a stream for writing on the name and writes the text; answers the first failure.
ErrorNumber WriteThrough(const std::string& name, const std::string& text) {
    TextWriter writer;
    BindName(writer, name);
    OpenForWriting(writer);
    if (PendingError != 0)
        return TakePendingError();
    PutText(writer, text);
    CloseStream(writer);
    return TakePendingError();
}

std::string ReadThrough(const std::string& name) {
    TextReader reader;
    BindName(reader, name);
    OpenForReading(reader);
    std::string text;
    while (!AtPhysicalEnd(reader))
        text += static_cast<char>(ReadChar(reader));
    CloseStream(reader);
    EXPECT_EQ(TakePendingError(), 0);
    return text;
}

// What a run writes stays shut to every other open until the process ends, this test's own
// reads included: the programs' suite reads it back after their runs.
TEST(WindowsStreams, ReadsAcrossTheCacheBlocksAndWritesALargeText) {
    ScratchDirectory scratch;
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += static_cast<char>('a' + i % 26);
    WriteFile(scratch / "BIG.TXT", text);
    EXPECT_TRUE(ReadThrough(scratch / "BIG.TXT") == text);
    EXPECT_EQ(WriteThrough(scratch / "COPY.TXT", text), 0);
}

TEST(WindowsStreams, CreateRefusalsAndTheirNumbers) {
    ScratchDirectory scratch;
    WriteFile(scratch / "RO.TXT", "read-only");
    SetReadOnly(scratch / "RO.TXT");
    MakeDirectory(scratch / "DIR");
    WriteFile(scratch / "HELD.TXT", "held");
    auto held = std::make_unique<HeldFile>(scratch / "HELD.TXT", GENERIC_READ, 0);
    ASSERT_TRUE(held->held());
    const struct {
        std::string name;
        ErrorNumber number;
    } cases[] = {
        {scratch / "RO.TXT", ErrorAccessDenied},
        {scratch / "DIR", ErrorAccessDenied},
        {scratch / "HELD.TXT", ErrorAccessDenied}, // a sharing violation
        {scratch / "NODIR\\NEW.TXT", ErrorPathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteThrough(c.name, "x"), c.number);
    }
    held.reset();
    EXPECT_EQ(ReadFile(scratch / "RO.TXT"), "read-only");
    EXPECT_EQ(ReadFile(scratch / "HELD.TXT"), "held");
}

// Another process (here the test itself) cannot open a file the run created while the run
// lasts: not to write, and not to read what it has not yet been given permission for.
TEST(WindowsStreams, ACreatedFileSharesNeitherReadingNorWriting) {
    ScratchDirectory scratch;
    TextWriter writer;
    BindName(writer, scratch / "NEW.TXT");
    OpenForWriting(writer);
    ASSERT_EQ(PendingError, 0);
    for (DWORD access : {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
        HANDLE other = CreateFileA((scratch / "NEW.TXT").c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
    }
    CloseStream(writer);
    EXPECT_EQ(TakePendingError(), 0);
}

TEST(WindowsRenames, RenameToNeverReplacesAndRenameOverDoes) {
    ScratchDirectory scratch;
    WriteFile(scratch / "FROM.TXT", "from");
    WriteFile(scratch / "TO.TXT", "to");
    TextStream stream;
    BindName(stream, scratch / "FROM.TXT");
    RenameTo(stream, scratch / "TO.TXT");
    EXPECT_EQ(TakePendingError(), ErrorAccessDenied);
    EXPECT_EQ(stream.BoundName.View(), scratch / "FROM.TXT");
    EXPECT_EQ(ReadFile(scratch / "TO.TXT"), "to");

    RenameTo(stream, scratch / "MISSING\\TO.TXT");
    EXPECT_EQ(TakePendingError(), ErrorPathNotFound);
    BindName(stream, scratch / "NONE.TXT");
    RenameTo(stream, scratch / "OTHER.TXT");
    EXPECT_EQ(TakePendingError(), ErrorFileNotFound);

    BindName(stream, scratch / "FROM.TXT");
    RenameOver(stream, scratch / "TO.TXT");
    EXPECT_EQ(TakePendingError(), 0);
    EXPECT_EQ(ReadFile(scratch / "TO.TXT"), "from");
    EXPECT_FALSE(PathExists(scratch / "FROM.TXT"));
    EXPECT_EQ(stream.BoundName.View(), scratch / "TO.TXT");
}

TEST(WindowsErrorNumbers, SystemCodesMapOntoErrorNumbers) {
    const struct {
        DWORD code;
        HostAction action;
        ErrorNumber number;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, HostAction::Open, 2},
        {ERROR_PATH_NOT_FOUND, HostAction::Open, 3},
        {ERROR_TOO_MANY_OPEN_FILES, HostAction::Open, 4},
        {ERROR_ACCESS_DENIED, HostAction::Open, 5},
        {ERROR_INVALID_HANDLE, HostAction::Read, 6},
        {ERROR_NOT_SAME_DEVICE, HostAction::Open, 17},
        {ERROR_SHARING_VIOLATION, HostAction::Open, 5},
        {ERROR_LOCK_VIOLATION, HostAction::Read, 5},
        {ERROR_ALREADY_EXISTS, HostAction::Open, 5},
        {ERROR_FILENAME_EXCED_RANGE, HostAction::Open, 3},
        {ERROR_DISK_FULL, HostAction::DiskWrite, 101},
        {ERROR_HANDLE_DISK_FULL, HostAction::DiskWrite, 101},
        {ERROR_DISK_FULL, HostAction::Open, 162},
        {ERROR_WRITE_PROTECT, HostAction::DiskWrite, 150},
        {ERROR_NOT_READY, HostAction::Open, 152},
        {ERROR_CRC, HostAction::Read, 161},
        {ERROR_READ_FAULT, HostAction::Read, 161},
        {ERROR_WRITE_FAULT, HostAction::DiskWrite, 160},
        {ERROR_BROKEN_PIPE, HostAction::Other, 162},
        {ERROR_INVALID_PARAMETER, HostAction::Open, 162},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ErrorNumberForHostError(static_cast<int>(c.code), c.action), c.number);
    }
}

} // namespace

namespace {

// Paints on the console through the console layer, for console_screen_test.sh to read off the
// pane: a row of exactly the console's width in yellow on blue (0x1E) and its line end, then a
// line wider than the console in light grey on black (7). Runs only with standard error on a
// console: under ctest it is on a file.
TEST(WindowsConsole, PaintsAttributesAndWrapsAsTheConsoleDoes) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        GTEST_SKIP() << "standard error is not a console; console_screen_test.sh runs this";
    ConsoleStart();
    BindConsole(ConsoleOut);
    OpenForWriting(ConsoleOut);
    SetTextAttribute(0x1E);
    ClearScreen();
    PutText(ConsoleOut, std::string(80, 'A'));
    PutLineEnd(ConsoleOut);
    SetTextAttribute(7);
    PutText(ConsoleOut, std::string(85, 'B'));
    PutLineEnd(ConsoleOut);
    PutText(ConsoleOut, "end");
    PutLineEnd(ConsoleOut);
    CloseStream(ConsoleOut);
    ConsoleFinish();
    EXPECT_EQ(PendingError, 0);
}

} // namespace

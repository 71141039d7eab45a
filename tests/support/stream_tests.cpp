// SPDX-License-Identifier: BSD-2-Clause
// How the streams read, write and fail, observed through the host seam on real files.

#include "library_test.h"
#include "recording_host.h"
#include "scratch_directory.h"
#include "text_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;
using enum StreamState;

namespace {

// Drives text readers and writers over real files in a scratch directory and checks the bytes that
// pass, the host calls behind them and the error number left pending. A stream starts as an empty
// record, is bound to a name, opened for one direction, used and closed; the failure cases leave
// that order on purpose. The streams share one PendingError: a failure stays there and silences
// later reads and writes until TakePendingError collects it. Where host calls are counted, the
// record is cleared after the opening, so the numbers cover just the operations under test.
class Streams : public LibraryTest {};

// One step of a read script: 'R' is ReadChar with the byte it must give, 'E' is AtEndOfText
// and 'P' AtPhysicalEnd with the answer it must give (1 or 0).
struct ReadStep {
    char operation;
    int expected;
};

struct ReadCase {
    const char* label;
    std::string content;
    std::vector<ReadStep> steps;
    // In the "A B" script the first ReadChar fetches both bytes, the AtEndOfText after B asks the
    // file again and gets nothing, and the last ReadChar asks once more: 3 reads.
    int reads; // host reads the whole script makes
};

TEST_F(Streams, EndOfTextRulesOfReadCharAndAtEndOfText) {
    RecordingHost host;
    // Literals are split after \x1A because a hex escape takes in all the hex digits that follow:
    // written in one piece, "\x1AB" would be a single escape and not 0x1A followed by B.
    const ReadCase cases[] = {
        // At the physical end every call asks the file again and ReadChar stays on 0x1A.
        {"empty", "", {{'E', 1}, {'R', 0x1A}, {'R', 0x1A}, {'E', 1}}, 4},
        {"A B", "AB", {{'R', 'A'}, {'E', 0}, {'R', 'B'}, {'E', 1}, {'R', 0x1A}}, 3},
        // A leading 0x1A ends the text for AtEndOfText, but ReadChar takes it as data.
        {"1A X",
         "\x1A"
         "X",
         {{'E', 1}, {'R', 0x1A}, {'E', 0}, {'R', 'X'}, {'E', 1}},
         2},
        // The 0x1A that ends the text stays unread; ReadChar would still give it and what follows.
        {"A 1A B",
         "A\x1A"
         "B",
         {{'R', 'A'}, {'E', 1}, {'E', 1}, {'R', 0x1A}, {'R', 'B'}, {'E', 1}},
         2},
        // Only the physical end is the end for AtPhysicalEnd: a 0x1A in the data is not.
        {"physical end", "A\x1A", {{'R', 'A'}, {'E', 1}, {'P', 0}, {'R', 0x1A}, {'P', 1}}, 2},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = scratch / "input";
        WriteFile(name, c.content);
        TextReader reader{};
        BindName(reader, name);
        OpenForReading(reader);
        // Drops the calls made while opening, so that c.reads counts the script alone.
        host.Clear();
        for (const ReadStep& step : c.steps) {
            if (step.operation == 'R')
                EXPECT_EQ(ReadChar(reader), step.expected);
            else if (step.operation == 'P')
                EXPECT_EQ(AtPhysicalEnd(reader), step.expected != 0);
            else
                EXPECT_EQ(AtEndOfText(reader), step.expected != 0);
        }
        EXPECT_EQ(host.Count(HostCall::Read), c.reads);
        // Reading at or past the end gives 0x1A but is no failure, so no number may be left
        // behind.
        EXPECT_EQ(PendingError, 0);
        CloseStream(reader);
    }
}

TEST_F(Streams, RefillAtAnExactMultipleOfTheBufferSize) {
    RecordingHost host;
    // Lengths around the 128-byte buffer; the loop reads first and tests after, as the programs
    // do. After the last byte one more read answers nothing.
    struct {
        std::size_t length;
        int reads;
    } const cases[] = {{1, 2}, {127, 2}, {128, 2}, {129, 3}, {256, 3}, {384, 4}};
    // The expected count is the number of 128-byte pieces, rounded up, plus the one empty read
    // that finds the end: 129 bytes arrive as 128, 1 and 0, so 3 reads, while 128 bytes arrive as
    // 128 and 0, so 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string content;
        // Letters alone keep 0x1A out of the content, which would end the loop below early. As 26
        // does not divide 128, the second buffer begins with 'y' (128 % 26 is 24), so a buffer
        // given twice would not match.
        for (std::size_t i = 0; i < c.length; ++i)
            content += static_cast<char>('a' + i % 26);
        std::string name = scratch / "input";
        WriteFile(name, content);
        TextReader reader{};
        BindName(reader, name);
        OpenForReading(reader);
        host.Clear();
        std::string got;
        // Reading before testing needs at least one byte in the file: on an empty one the first
        // ReadChar would add 0x1A to the result.
        do
            got += static_cast<char>(ReadChar(reader));
        while (!AtEndOfText(reader));
        EXPECT_EQ(got, content);
        // Each request asks for the whole buffer, even when fewer bytes are left. This is checked
        // before the next ReadChar, which asks the host once more at the physical end.
        EXPECT_EQ(host.Sizes(HostCall::Read), std::vector<std::size_t>(c.reads, 128));
        EXPECT_EQ(ReadChar(reader), 0x1A);
        CloseStream(reader);
        EXPECT_EQ(PendingError, 0);
    }
}

// The table comes down to two rules: a CR gives nothing and an LF gives CR LF. So CR LF comes out
// unchanged, a lone CR vanishes, and LF CR gives one line end. Other bytes, 0x1A and zero among
// them, pass through as they are.
TEST_F(Streams, PutNormalizedRewritesLineEnds) {
    const struct {
        // The pair with a zero byte needs the s suffix: built from a plain literal, the string
        // would stop at the zero and the case would test 0x1A alone.
        std::string in, out;
    } cases[] = {
        {"A\r\nB", "A\r\nB"},   {"A\nB", "A\r\nB"},
        {"A\rB", "AB"},         {"\r\r\n", "\r\n"},
        {"\n\n", "\r\n\r\n"},   {"\n\r", "\r\n"},
        {"\x1A\0"s, "\x1A\0"s}, {"\x09\xFF\x7F", "\x09\xFF\x7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        std::string name = scratch / "output";
        TextWriter writer{};
        BindName(writer, name);
        OpenForWriting(writer);
        for (char byte : c.in)
            PutNormalized(writer, static_cast<unsigned char>(byte));
        CloseStream(writer);
        EXPECT_EQ(PendingError, 0);
        EXPECT_EQ(TakeFile(name), c.out);
    }
}

TEST_F(Streams, DiskWriterWritesFullBuffersAndTheRestAtClose) {
    RecordingHost host;
    const std::string text255(255, 't');
    const struct {
        const char* label;
        std::function<void(TextWriter&)> write;
        std::string expected;
        // Both lists run from the opening, as nothing is cleared before the close, so the second
        // repeats the first and adds what the close wrote. For 300 bytes two full buffers go out
        // early and the remaining 300 - 256 = 44 at the close.
        std::vector<std::size_t> before_close, after_close;
    } cases[] = {
        {"300 PutChar",
         [](TextWriter& w) {
             for (int i = 0; i < 300; ++i)
                 PutChar(w, static_cast<unsigned char>('0' + i % 10));
         },
         [] {
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s += static_cast<char>('0' + i % 10);
             return s;
         }(),
         {128, 128},
         {128, 128, 44}},
        // A line end keeps its bytes in the buffer like any others.
        {"PutLineEnd alone", [](TextWriter& w) { PutLineEnd(w); }, "\r\n", {}, {2}},
        // The CR is the 256th byte and fills the buffer; the LF waits for the close.
        {"PutText 255 then PutLineEnd",
         [&](TextWriter& w) {
             PutText(w, text255);
             PutLineEnd(w);
         },
         text255 + "\r\n",
         {128, 128},
         {128, 128, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = scratch / "output";
        TextWriter writer{};
        BindName(writer, name);
        OpenForWriting(writer);
        // One host serves all the cases, so this also removes the writes of the case before.
        host.Clear();
        c.write(writer);
        EXPECT_EQ(host.Sizes(HostCall::Write), c.before_close);
        CloseStream(writer);
        EXPECT_EQ(host.Sizes(HostCall::Write), c.after_close);
        EXPECT_EQ(PendingError, 0);
        EXPECT_EQ(ReadFile(name), c.expected);
    }
}

TEST_F(Streams, TransferHappensAtTheByteThatFillsTheBuffer) {
    RecordingHost host;
    std::string name = scratch / "output";
    TextWriter writer{};
    BindName(writer, name);
    OpenForWriting(writer);
    host.Clear();
    for (int i = 1; i <= 256; ++i) {
        PutChar(writer, 'x');
        // Integer division gives the step: 0 up to byte 127, 1 from byte 128, 2 at byte 256. A
        // writer that waited for the next byte before transferring would fail at 128.
        EXPECT_EQ(host.Count(HostCall::Write), i / 128) << "after byte " << i;
    }
    CloseStream(writer);
    EXPECT_EQ(host.Count(HostCall::Write), 2); // nothing waits at the close
    EXPECT_EQ(ReadFile(name), std::string(256, 'x'));
}

TEST_F(Streams, FailureNumbersOfTheLayerAndTheHost) {
    std::string existing = scratch / "existing";
    WriteFile(existing, "abc");
    std::string output = scratch / "output";
    // Each run checks its own details and must leave its number pending for the loop below to
    // collect. A CloseStream that follows a failure still closes the stream, and keeps the number
    // unless the close itself fails.
    const struct {
        const char* label;
        std::vector<InjectedFault> faults;
        std::function<void()> run;
        ErrorNumber expected;
    } cases[] = {
        {"short disk write is 101",
         {{.call = HostCall::Write, .short_write = true}},
         [&] {
             TextWriter w{};
             BindName(w, output);
             OpenForWriting(w);
             // The 128th byte fills the buffer, so the short write happens inside PutChar and not
             // at the close. Half of the 128 bytes, 64, reach the file, and the close does not try
             // the rest again.
             for (int i = 0; i < 128; ++i)
                 PutChar(w, 'x');
             CloseStream(w);
             EXPECT_EQ(ReadFile(output), std::string(64, 'x')); // what fitted stays
         },
         ErrorDiskWrite},
        {"full disk reported as ENOSPC is 101",
         {{.call = HostCall::Write, .error = ENOSPC}},
         [&] {
             TextWriter w{};
             BindName(w, output);
             OpenForWriting(w);
             // One byte only waits in the buffer, so the injected fault meets the transfer that
             // CloseStream makes.
             PutChar(w, 'x');
             CloseStream(w);
         },
         ErrorDiskWrite},
        {"opening an unbound stream is 102",
         {},
         [] {
             TextReader r{};
             OpenForReading(r);
             EXPECT_EQ(r.state, Unbound);
         },
         ErrorNotBound},
        {"closing a closed stream is 103",
         {},
         [&] {
             TextReader r{};
             BindName(r, existing);
             OpenForReading(r);
             CloseStream(r);
             // Shows that the first close succeeded, so the 103 can come only from the second.
             EXPECT_EQ(PendingError, 0);
             CloseStream(r);
         },
         ErrorNotOpen},
        {"ReadChar on a writer is 104",
         {},
         [&] {
             TextWriter w{};
             BindName(w, output);
             OpenForWriting(w);
             // ReadChar accepts a writer at compile time; the direction is checked when it runs,
             // and the answer is the same 0x1A as at the end of a text.
             EXPECT_EQ(ReadChar(w), 0x1A);
             CloseStream(w);
         },
         ErrorNotOpenForReading},
        {"AtEndOfText on a closed reader is 104",
         {},
         [&] {
             TextReader r{};
             BindName(r, existing);
             OpenForReading(r);
             // Fills the buffer, so "bc" is still unread when the stream closes. AtEndOfText must
             // answer from the closed state and not from those bytes; answering true lets a loop
             // that reads to the end stop.
             ReadChar(r);
             CloseStream(r);
             EXPECT_TRUE(AtEndOfText(r));
         },
         ErrorNotOpenForReading},
        {"AtPhysicalEnd on a closed reader is 104",
         {},
         [&] {
             TextReader r{};
             BindName(r, existing);
             OpenForReading(r);
             CloseStream(r);
             EXPECT_TRUE(AtPhysicalEnd(r));
         },
         ErrorNotOpenForReading},
        {"PutChar on a reader is 105",
         {},
         [&] {
             TextReader r{};
             BindName(r, existing);
             OpenForReading(r);
             PutChar(r, 'x');
             CloseStream(r);
         },
         ErrorNotOpenForWriting},
        {"PutText on a closed writer is 105",
         {},
         [&] {
             TextWriter w{};
             BindName(w, output);
             OpenForWriting(w);
             CloseStream(w);
             PutText(w, "x");
         },
         ErrorNotOpenForWriting},
        {"opening a missing file is 2",
         {},
         [&] {
             TextReader r{};
             BindName(r, scratch / "missing");
             OpenForReading(r);
             // A failed opening leaves the stream Closed, not Unbound: the name bound to it is
             // kept apart from whether the file could be opened.
             EXPECT_EQ(r.state, Closed);
         },
         ErrorFileNotFound},
        {"creating in a missing directory is 3",
         {},
         [&] {
             TextWriter w{};
             BindName(w, scratch / "missing/output");
             OpenForWriting(w);
             EXPECT_EQ(w.state, Closed);
         },
         ErrorPathNotFound},
        {"a failed close replaces the transfer's number",
         {{.call = HostCall::Write, .error = EIO}, {.call = HostCall::Close, .error = EBADF}},
         [&] {
             TextWriter w{};
             BindName(w, output);
             OpenForWriting(w);
             // The byte waits until CloseStream, which then meets both faults in turn: the
             // transfer fails with EIO, the close with EBADF, and the later number is the one that
             // remains. The stream still ends up Closed.
             PutChar(w, 'x');
             CloseStream(w);
             EXPECT_EQ(w.state, Closed);
         },
         ErrorInvalidHandle},
        {"a read failure is 161",
         {{.call = HostCall::Read, .error = EIO}},
         [&] {
             TextReader r{};
             BindName(r, existing);
             OpenForReading(r);
             // A failed read looks like the end of the text to the caller; PendingError alone
             // tells the two apart.
             EXPECT_EQ(ReadChar(r), 0x1A);
             CloseStream(r);
         },
         ErrorReadFault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so that a case runs with its own faults.
        RecordingHost host;
        for (const InjectedFault& fault : c.faults)
            host.Inject(fault);
        c.run();
        EXPECT_EQ(TakePendingError(), c.expected);
        // The first call must have cleared the number. Left pending, it would silence the streams
        // of the next case.
        EXPECT_EQ(TakePendingError(), 0);
    }
}

TEST_F(Streams, PendingErrorSilencesEveryLaterOperation) {
    RecordingHost host;
    std::string input = scratch / "input", output = scratch / "output";
    WriteFile(input, "ABC");
    TextReader reader{};
    BindName(reader, input);
    OpenForReading(reader);
    ASSERT_EQ(ReadChar(reader), 'A'); // bytes wait in the buffer from here on
    TextWriter writer{};
    BindName(writer, output);
    OpenForWriting(writer);
    // This byte waits in the writer's buffer through the whole failure and must still reach the
    // file at the close.
    PutChar(writer, 'x');

    PendingError = ErrorAccessDenied;
    host.Clear();
    EXPECT_EQ(ReadChar(reader), 0x1A);
    EXPECT_TRUE(AtEndOfText(reader));
    // These 300 bytes and the 200 below exceed the 128-byte buffer, so if they were stored, a host
    // write would show in the record.
    for (int i = 0; i < 300; ++i)
        PutChar(writer, 'y');
    PutText(writer, std::string(200, 'z'));
    PutLineEnd(writer);
    EXPECT_TRUE(host.calls().empty());
    // Has to come before the next ReadChar, which would otherwise answer 0x1A again.
    EXPECT_EQ(TakePendingError(), ErrorAccessDenied);

    // Nothing was consumed or stored while the failure was pending.
    EXPECT_EQ(ReadChar(reader), 'B');
    CloseStream(reader);
    CloseStream(writer);
    EXPECT_EQ(PendingError, 0);
    EXPECT_EQ(ReadFile(output), "x");
}

TEST_F(Streams, TakePendingErrorTakesOnce) {
    PendingError = ErrorDiskWrite;
    EXPECT_EQ(TakePendingError(), ErrorDiskWrite);
    EXPECT_EQ(TakePendingError(), 0);
    EXPECT_EQ(PendingError, 0);
}

// The DOS and Win32 hosts create a character device (NUL, a console) by opening it; the POSIX host
// refuses one. These calls open it as those hosts do, and note the size of every write.
std::vector<std::size_t> DeviceWrites;

int CreateByOpening(const char* name, host::Handle* handle) {
    // Without O_CREAT the name must already exist, as a device does.
    int fd = open(name, O_WRONLY | O_CLOEXEC);
    *handle = host::Handle{fd};
    return fd < 0 ? errno : 0;
}

int NotedWrite(host::Handle handle, const unsigned char* bytes, std::size_t count,
               std::size_t* written) {
    // Noted before the real write, so the list holds the size asked for, whatever the system then
    // does.
    DeviceWrites.push_back(count);
    return host::SystemFiles.Write(handle, bytes, count, written);
}

TEST_F(Streams, CharacterDeviceWriterPassesEveryWriteOn) {
    // A copy of the system's table with two entries replaced; the other calls stay the real ones.
    host::FileCalls calls = host::SystemFiles;
    calls.Create = CreateByOpening;
    calls.Write = NotedWrite;
    host::InstallFileCalls(&calls);
    TextWriter writer{};
    BindName(writer, "/dev/null");
    OpenForWriting(writer);
    DeviceWrites.clear();
    PutChar(writer, 'a');
    PutText(writer, "bc");
    PutLineEnd(writer);
    // PutText hands over its two bytes in one write, and the line end goes out as one write of CR
    // and LF. On a disk file these five bytes would all wait in the buffer until the close, so the
    // check comes before it.
    EXPECT_EQ(DeviceWrites, (std::vector<std::size_t>{1, 2, 2}));
    CloseStream(writer);
    // The installed table is a local of this test and must not stay in use after it ends. The
    // stream is closed first, while the calls it was opened with are still in place.
    host::InstallFileCalls(nullptr);
    EXPECT_EQ(PendingError, 0);
}

} // namespace

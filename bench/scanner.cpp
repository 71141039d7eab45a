// SPDX-License-Identifier: BSD-2-Clause
// The limit of an extraction: a block scanner that finds FILE's first description and writes it,
// as quiben does, with nothing of quiben's own rules around it.
//
//   scanner [--block BYTES] FILE
//
// It reads FILE in blocks of 128 KiB (or of BYTES, up to that), finds the begin marker
// "@BEGIN_FILE_ID.DIZ" in any letter case, creates FILE_ID.$$$ in the current directory with
// O_EXCL, copies what follows the marker up to the end marker "@END" (in capitals) into it with
// every line end made CR LF (a CR is dropped, an LF written as CR LF), makes it durable with
// fdatasync and renames it to FILE_ID.DIZ. Without a marker it writes nothing and exits with 0.
//
// The match is the extractor's: a byte that breaks a begin marker off is consumed and does not
// start the next one, so that the two find the same description. A broken-off end marker's bytes
// are copied as they came.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view BeginMarker = "@BEGIN_FILE_ID.DIZ";
constexpr std::string_view EndMarker = "@END";
constexpr char WorkingName[] = "FILE_ID.$$$";
constexpr char DescriptionName[] = "FILE_ID.DIZ";
constexpr std::size_t LargestBlock = 128 * 1024;

// A block and, before it, the start of a begin marker that the block before ended in.
alignas(4096) unsigned char area[BeginMarker.size() + LargestBlock];
std::size_t block_size = LargestBlock;
std::size_t scanned = 0, filled = 0;
bool input_ended = false;
int input = -1;
const char* input_name = nullptr;

unsigned char description[64 * 1024];
std::size_t described = 0;
int output = -1;

[[noreturn]] void Fail(const char* what, const char* name) {
    std::fprintf(stderr, "scanner: %s %s: %s\n", what, name, std::strerror(errno));
    if (output >= 0)
        ::unlink(WorkingName);
    std::exit(1);
}

// Reads the next block behind the bytes from KEEP on, which move to the area's start, where the
// scan goes on.
void Refill(std::size_t keep) {
    std::memmove(area, area + keep, filled - keep);
    filled -= keep;
    scanned = 0;
    for (;;) {
        ssize_t got = ::read(input, area + filled, block_size);
        if (got >= 0) {
            filled += static_cast<std::size_t>(got);
            input_ended = got == 0;
            return;
        }
        if (errno != EINTR)
            Fail("reading", input_name);
    }
}

unsigned char UpperCase(unsigned char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 0x20) : byte;
}

// Scans up to the first begin marker; true when one was found, the scan standing behind it.
bool FindBeginMarker() {
    for (;;) {
        auto* at = static_cast<unsigned char*>(std::memchr(area + scanned, '@', filled - scanned));
        if (!at) {
            if (input_ended)
                return false;
            Refill(filled);
            continue;
        }
        const std::size_t start = static_cast<std::size_t>(at - area);
        if (filled - start < BeginMarker.size() && !input_ended) {
            Refill(start);
            continue;
        }
        std::size_t matched = 1;
        while (matched < BeginMarker.size() && start + matched < filled &&
               UpperCase(area[start + matched]) == BeginMarker[matched])
            ++matched;
        if (matched == BeginMarker.size()) {
            scanned = start + matched;
            return true;
        }
        if (start + matched == filled)
            return false; // cut short by the end of the input
        scanned = start + matched + 1;
    }
}

void WriteDescription() {
    for (std::size_t done = 0; done < described;) {
        ssize_t n = ::write(output, description + done, described - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("writing", WorkingName);
        }
        done += static_cast<std::size_t>(n);
    }
    described = 0;
}

void Put(unsigned char byte) {
    if (described + 2 > sizeof description)
        WriteDescription();
    if (byte == '\n')
        description[described++] = '\r';
    if (byte != '\r')
        description[described++] = byte;
}

void CopyDescription() {
    std::size_t matched = 0; // bytes of the end marker read so far
    for (;;) {
        if (scanned == filled) {
            if (input_ended)
                break;
            Refill(filled);
            continue;
        }
        const unsigned char byte = area[scanned++];
        if (byte == static_cast<unsigned char>(EndMarker[matched])) {
            if (++matched == EndMarker.size())
                return;
            continue;
        }
        for (std::size_t i = 0; i < matched; ++i)
            Put(static_cast<unsigned char>(EndMarker[i]));
        matched = byte == '@' ? 1 : 0;
        if (matched == 0)
            Put(byte);
    }
    for (std::size_t i = 0; i < matched; ++i)
        Put(static_cast<unsigned char>(EndMarker[i]));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--block") == 0) {
        block_size = std::strtoul(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 || block_size < BeginMarker.size() || block_size > LargestBlock) {
        std::fputs("usage: scanner [--block BYTES] FILE\n", stderr);
        return 2;
    }
    input_name = argv[1];
    input = ::open(input_name, O_RDONLY | O_CLOEXEC);
    if (input < 0)
        Fail("opening", input_name);
    if (!FindBeginMarker())
        return 0;
    output = ::open(WorkingName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0)
        Fail("creating", WorkingName);
    CopyDescription();
    WriteDescription();
    if (::fdatasync(output) != 0)
        Fail("syncing", WorkingName);
    if (::rename(WorkingName, DescriptionName) != 0)
        Fail("renaming", WorkingName);
    return 0;
}

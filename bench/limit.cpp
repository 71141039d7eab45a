// SPDX-License-Identifier: BSD-2-Clause
// The limit of an in-place run: the work that replacing FILE with a new version of itself cannot
// do without, and nothing else. It converts nothing, so its result is its input, byte for byte.
//
//   limit [--hint] FILE            moves the bytes through user space, reading blocks of the
//                                  block path's read size and writing blocks of its write size
//   limit --kernel [--hint] FILE   moves them with copy_file_range, never through user space
//   limit --sizes                  prints the read and the write size, in KiB
//
// Either way it opens FILE, creates the working file beside it (FILE's name with the extension
// $$$) with O_EXCL, moves the bytes, makes them durable with fdatasync and renames the working
// file over FILE, which frees the old one. --hint starts the writeback of every MiB once it is
// written, as the tools do, so that the final sync finds most of it on its way already; the
// benchmark gives it on a disk, where a sync costs something.
//
// It makes no status calls, checks no names and takes over no owner, mode or lock: those are the
// tools' own rules, and what they cost is what the benchmark shows against this.
#include "transfer_sizes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::size_t HintUnit = 1024 * 1024;
// copy_file_range's pieces: one per hint where there is one, else as large as one call takes.
constexpr std::size_t KernelPiece = 1 << 30;

char working_name[PATH_MAX];
int output = -1;

// One buffer, the write block: the reads fill it straight, since nothing changes on the way.
alignas(4096) unsigned char block[WriteBlockSize];

[[noreturn]] void Fail(std::string_view what, const char* name) {
    std::fprintf(stderr, "limit: %.*s %s: %s\n", static_cast<int>(what.size()), what.data(), name,
                 std::strerror(errno));
    if (output >= 0)
        ::unlink(working_name);
    std::exit(1);
}

// FILE's name with its extension, or with none, replaced by $$$.
void MakeWorkingName(std::string_view file) {
    std::size_t base = file.rfind('/');
    base = base == std::string_view::npos ? 0 : base + 1;
    std::size_t dot = file.rfind('.');
    std::size_t stem = dot != std::string_view::npos && dot >= base ? dot : file.size();
    constexpr std::string_view Extension = ".$$$";
    if (stem + Extension.size() >= sizeof working_name) {
        errno = ENAMETOOLONG;
        Fail("naming the working file of", file.data());
    }
    std::memcpy(working_name, file.data(), stem);
    std::memcpy(working_name + stem, Extension.data(), Extension.size());
    working_name[stem + Extension.size()] = '\0';
}

struct Writeback {
    bool hint;
    std::size_t written = 0, hinted = 0;
};

void NoteWritten(Writeback& writeback, std::size_t count) {
    writeback.written += count;
    if (writeback.hint && writeback.written - writeback.hinted >= HintUnit) {
        ::sync_file_range(output, static_cast<off_t>(writeback.hinted),
                          static_cast<off_t>(writeback.written - writeback.hinted),
                          SYNC_FILE_RANGE_WRITE);
        writeback.hinted = writeback.written;
    }
}

void WriteAll(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(output, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("writing", working_name);
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void MoveThroughUserSpace(int input, const char* file, Writeback& writeback) {
    std::size_t filled = 0;
    for (;;) {
        std::size_t wanted =
            WriteBlockSize - filled < ReadBlockSize ? WriteBlockSize - filled : ReadBlockSize;
        ssize_t got = ::read(input, block + filled, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail("reading", file);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
        if (filled == WriteBlockSize) {
            WriteAll(block, filled);
            NoteWritten(writeback, filled);
            filled = 0;
        }
    }
    WriteAll(block, filled);
}

void MoveInTheKernel(int input, const char* file, Writeback& writeback) {
    const std::size_t piece = writeback.hint ? HintUnit : KernelPiece;
    for (;;) {
        ssize_t n = ::copy_file_range(input, nullptr, output, nullptr, piece, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("copying", file);
        }
        if (n == 0)
            break;
        NoteWritten(writeback, static_cast<std::size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--sizes") {
        std::printf("%zu %zu\n", ReadBlockSize / 1024, WriteBlockSize / 1024);
        return 0;
    }
    bool kernel = false;
    Writeback writeback{false};
    int next = 1;
    for (; next < argc - 1; ++next) {
        std::string_view option = argv[next];
        if (option == "--kernel")
            kernel = true;
        else if (option == "--hint")
            writeback.hint = true;
        else
            break;
    }
    if (next != argc - 1) {
        std::fputs("usage: limit [--kernel] [--hint] FILE, or limit --sizes\n", stderr);
        return 2;
    }
    const char* file = argv[next];
    MakeWorkingName(file);

    int input = ::open(file, O_RDONLY | O_CLOEXEC);
    if (input < 0)
        Fail("opening", file);
    output = ::open(working_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0)
        Fail("creating", working_name);
    if (kernel)
        MoveInTheKernel(input, file, writeback);
    else
        MoveThroughUserSpace(input, file, writeback);
    if (::fdatasync(output) != 0)
        Fail("syncing", working_name);
    if (::rename(working_name, file) != 0)
        Fail("renaming over", file);
    return 0;
}

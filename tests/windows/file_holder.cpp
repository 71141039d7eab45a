// SPDX-License-Identifier: BSD-2-Clause
// file_holder FILE SHARE | file_holder FILE run: another program that holds FILE open, for the
// Windows suite. With a number, it opens FILE for reading in that share mode (FILE_SHARE_* bits),
// as a viewer or an indexer does; with "run", it takes FILE as a run of the tools takes its input
// (the host's probe and hold). It then writes "held" or "refused N" (the system's error) on
// standard output, reads its standard input to the end, and says what it read from FILE first:
// "read " and up to 64 bytes of it, so a test sees whether the reader kept the old text whole.
#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY); // its lines end in LF alone, as the test reads them
    HANDLE file = INVALID_HANDLE_VALUE;
    int error = 0;
    if (std::strcmp(argv[2], "run") == 0) {
        error = host::Files->ProbeRegularFile(argv[1]);
        if (error == 0)
            error = host::Files->HoldFile(argv[1]);
    } else {
        auto share = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
        file = ::CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            error = static_cast<int>(::GetLastError());
    }
    if (error != 0)
        std::printf("refused %d\n", error);
    else
        std::printf("held\n");
    std::fflush(stdout);
    char discard[64];
    DWORD got = 0;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    while (::ReadFile(input, discard, sizeof discard, &got, nullptr) && got != 0) {
    }
    if (file != INVALID_HANDLE_VALUE) {
        char text[65] = {};
        DWORD read = 0;
        ::ReadFile(file, text, 64, &read, nullptr);
        std::printf("read %.*s\n", static_cast<int>(read), text);
    }
    return 0;
}

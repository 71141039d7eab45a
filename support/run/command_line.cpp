// SPDX-License-Identifier: BSD-2-Clause
#include "command_line.h"

namespace {
int ArgumentCount;
char** Arguments;
} // namespace

void SetCommandLine(int argc, char** argv) {
    // The program name in argv[0] is not counted: argc 3 gives 2, and argc 0 gives 0, not -1.
    ArgumentCount = argc > 0 ? argc - 1 : 0;
    Arguments = argv;
}

int ArgCount() {
    return ArgumentCount;
}

std::string_view ArgAt(int n) {
    if (n < 1 || n > ArgumentCount)
        return {};
    return Arguments[n];
}

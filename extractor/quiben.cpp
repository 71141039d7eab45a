// SPDX-License-Identifier: BSD-2-Clause
// quiben's entry: the run itself is RunQuiben (quiben_routines.h).
#include "quiben_routines.h"

int main(int argc, char** argv) {
    RunQuiben(argc, argv);
}

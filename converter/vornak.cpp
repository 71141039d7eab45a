// SPDX-License-Identifier: BSD-2-Clause
// vornak's entry: the run itself is RunVornak (vornak_routines.h).
#include "vornak_routines.h"

int main(int argc, char** argv) {
    RunVornak(argc, argv);
}

// SPDX-License-Identifier: BSD-2-Clause
// Runs DOS programs under DOSBox, many cases in one DOSBox start, and reads back what each left:
// its exit code, the text screen and the cursor (from the DOSRUN harness), its standard output
// and the files of its directory.
//
// Everything lies in one scratch directory: DOSBox's configuration and HOME, drive C: with a
// directory per case, and the floppy image that a full-disk case runs on as drive A:.
#pragma once

#include "screen_record.h"
#include "shared_cases.h"
#include "tree_snapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DosCase {
    std::string program = {};                  // VORNAK.COM or QUIBEN.COM
    std::string tail = {};                     // the command tail after the name, byte for byte
    TreeContents files = {};                   // written into the case's directory first
    std::vector<std::string> directories = {}; // made in it too
    std::uint8_t attribute = 0x1E;             // the screen is filled with '.' in this attribute
    int row = 2;                               // and the cursor put at the start of this row
    int ticks = 0;                             // the break key after this many timer ticks; 0: none
    bool on_floppy = false;                    // runs in A:\, a 1.44 MB FAT image holding the files
    int loadfix_kb =
        0; // above 0: DOSBox's LOADFIX takes that much memory before the harness starts
};

struct DosOutcome {
    ScreenRecord screen; // the harness's record; screen.present is false when it left none
    std::string output;  // what the program wrote to standard output
    TreeContents files;  // its directory afterwards
};

// Why DOS runs cannot be made here, or nullopt when they can: DOSBox, the DOS programs and (for
// floppy cases) mtools and mkfs.fat are needed.
std::optional<std::string> DosRunsUnavailable(bool floppy = false);

// Runs every case in one DOSBox start; the outcomes in the cases' order.
std::vector<DosOutcome> RunUnderDos(const std::vector<DosCase>& cases);

// The tables' runs (shared_cases.h) in one DOSBox start, each on the screen of a DosCase that is
// left at its defaults, its arguments in the command tail with a blank in front of each; the
// CaseRunner of the DOS suite. A run that DOS ended (by Ctrl-C, a critical error) has the status
// -1, and the console is what ScreenDifferences finds changed on the screen.
std::vector<CaseOutcome> RunCasesUnderDos(const std::vector<CaseRun>& runs);

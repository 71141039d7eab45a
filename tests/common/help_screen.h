// SPDX-License-Identifier: BSD-2-Clause
// The converter's help screen as a user reads it, for the tests that check it on a terminal, in
// plain mode and under the Windows console. Written out here rather than taken from the program,
// so that a change to the program's text shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline const std::vector<std::string> HelpLines = {
    "Vornak Version 1.0 BETA",
    "", // the copyright line: its wording is free, its length is not
    std::string(73, '-'),
    "This program converts Amiga-ASCII-Files for PC-Format.",
    "It automatically detects if the file is already in PC-Format.",
    "",
    "The first file is the file to be converted. The second is the file",
    "that should be appended. The character shows if the second file",
    "should be appended at the [S]tart, [E]nd or at [B]oth places of the",
    "file. If there is only given the first file, the file is only converted.",
    "",
    "Usage  : VORNAK [Text-File] [Append-File] [S/E/B]",
    "Example: VORNAK FILENAME.TXT",
    "Example: VORNAK FILENAME.TXT BBS.ADD /B ",
};
inline constexpr std::size_t CopyrightLine = 1;

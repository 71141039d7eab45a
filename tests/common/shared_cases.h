// SPDX-License-Identifier: BSD-2-Clause
// Tables of cases that hold on every host, and the one driver that runs them: the Linux suites
// run them as processes, the Windows suite under wine, the DOS suite under DOSBox. Every name in
// them is an upper-case 8.3 name, as DOS makes them.
//
// A table becomes runs (ConversionRuns and the others), each a program started in a fresh
// directory that holds the given files; each host's suite says how it runs them (a CaseRunner)
// and ExpectRuns judges what they left.
#pragma once

#include "kit_files.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The unit, that many times over: the long texts of the tables and of the tests around them.
std::string Repeat(const std::string& unit, std::size_t times);

// The 16-bit units as little- or big-endian UTF-16, two bytes each.
std::string Utf16Units(bool little, std::u16string_view units);

// vornak TEXT.TXT: the input's bytes and what TEXT.TXT holds afterwards; texts of bytes, then
// UTF-16 texts in both byte orders (labelled "UTF-16 LE: " and "UTF-16 BE: ") and the bytes
// around their marks that stay bytes.
struct ConversionCase {
    std::string label, input, expected;
};
std::vector<ConversionCase> ConversionCases();

// vornak TEXT.TXT BBS.ADD <switch> with TEXT.TXT "a" LF and BBS.ADD "N": what TEXT.TXT holds.
struct SpliceSwitchCase {
    std::string switch_text, expected;
};
std::vector<SpliceSwitchCase> SpliceSwitchCases();

// vornak TEXT.TXT BBS.ADD <switch>: the bytes of both files and what TEXT.TXT holds afterwards.
struct SpliceByteCase {
    std::string label, input, append, switch_text, expected;
};
std::vector<SpliceByteCase> SpliceByteCases();

// quiben IN.TXT: the input and the FILE_ID.DIZ it makes (nullopt: none is made).
struct ExtractionCase {
    std::string label, input;
    std::optional<std::string> description;
};
std::vector<ExtractionCase> ExtractionCases();

// One run of a table's case: the program with its arguments, started in a fresh directory of its
// own that holds the files.
enum class Tool { Vornak, Quiben };
struct CaseRun {
    Tool tool;
    std::vector<std::string> arguments;
    TreeContents files;
};

// What the run left: its exit status, its standard output, what it showed on the console (on a
// screen, what it changed there, described; empty when nothing), and its directory.
struct CaseOutcome {
    int status = -1;
    std::string output, console;
    TreeContents files;
};

// How a host's suite runs cases: every run, each in a fresh directory; the outcomes in the runs'
// order.
using CaseRunner = std::vector<CaseOutcome> (*)(const std::vector<CaseRun>& runs);

// The runner of the suites that start each run as a process of their own, one after the other,
// in a scratch directory of its own: the Linux suites and the Windows one (case_runs.cpp). The
// DOS suite runs them all in one DOSBox start (RunCasesUnderDos).
std::vector<CaseOutcome> RunCases(const std::vector<CaseRun>& runs);

// A run and the directory it must leave.
struct ExpectedRun {
    std::string label;
    CaseRun run;
    TreeContents after;
};
// Adds a run of the tool on the arguments in a directory that holds `before`, which must leave
// `after`. Built in place: GCC 12 takes the maps of a braced temporary for uninitialized.
void AddRun(std::vector<ExpectedRun>& runs, std::string label, Tool tool,
            std::vector<std::string> arguments, TreeContents before, TreeContents after);
std::vector<ExpectedRun> ConversionRuns();
std::vector<ExpectedRun> SpliceSwitchRuns();
std::vector<ExpectedRun> SpliceByteRuns();
std::vector<ExpectedRun> ExtractionRuns(const std::vector<ExtractionCase>& cases);

// Runs them all through the runner, at once: each must end with status 0, print nothing and show
// nothing, and leave its directory as expected (no working file behind).
// A volume may list names otherwise than they were created (one that lists them in small
// letters): `listed` gives the tree as such a volume lists it.
using TreeListing = TreeContents (*)(const TreeContents& files);
void ExpectRuns(CaseRunner run_cases, const std::vector<ExpectedRun>& runs,
                TreeListing listed = nullptr);

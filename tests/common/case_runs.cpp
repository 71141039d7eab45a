// SPDX-License-Identifier: BSD-2-Clause
// RunCases of shared_cases.h, for the Linux kit and the Windows one alike: both name their
// launcher, scratch directory and trees the same way, so only the headers differ.
#include "shared_cases.h"

#ifdef _WIN32
#include "windows_run.h"
#else
#include "program_launch.h"
#endif

std::vector<CaseOutcome> RunCases(const std::vector<CaseRun>& runs) {
    std::vector<CaseOutcome> outcomes;
    for (const CaseRun& run : runs) {
        ScratchDirectory scratch;
        MakeTree(scratch.path(), run.files);
        const ProgramResult result = RunProgram(run.tool == Tool::Vornak ? VornakPath : QuibenPath,
                                                run.arguments, In(scratch));
        outcomes.push_back({static_cast<int>(result.status), result.output, result.console,
                            ContentsOfTree(scratch.path())});
    }
    return outcomes;
}

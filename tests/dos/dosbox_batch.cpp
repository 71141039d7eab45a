// SPDX-License-Identifier: BSD-2-Clause
#include "dosbox_batch.h"

#include "scratch_directory.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// DOSBox without sound, joystick or serial ports, with fixed cycles: faster here than "max", and a
// timer tick lands at the same point of a run every time. Upper memory blocks, as in DOSBox's
// own defaults, put a control block right behind conventional memory, so that a program that
// writes past its block's end there breaks a chain the harness walks.
constexpr const char* Configuration = "[sdl]\noutput=surface\n"
                                      "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                                      "[cpu]\ncore=normal\ncycles=fixed 300000\n"
                                      "[mixer]\nnosound=true\n"
                                      "[midi]\nmpu401=none\nmididevice=none\n"
                                      "[sblaster]\nsbtype=none\n"
                                      "[gus]\ngus=false\n"
                                      "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                                      "[joystick]\njoysticktype=none\n"
                                      "[serial]\nserial1=disabled\nserial2=disabled\n"
                                      "[dos]\nxms=true\nems=false\numb=true\n"
                                      "keyboardlayout=none\n";

// A batch has one image under this fixed name: MakeFloppy fills it, RunUnderDos mounts it as A:
// and FloppyFiles reads it back.
constexpr const char* FloppyImage = "floppy.img";

// stat follows symbolic links, so a link to an installed program counts, while a directory or a
// dangling link does not.
bool IsFile(const std::string& path) {
    struct stat status;
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Single quotes keep the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; true when it ended with status 0.
bool Run(const std::string& command) {
    // A command that exits nonzero, dies by a signal or cannot be started at all gives something
    // other than 0 here, so these all count as failure.
    return std::system(command.c_str()) == 0;
}

// The index has at least three digits, so case 7 gives C007, R007.BIN and O007.TXT, names that fit
// DOS's 8.3 form. The batch file and the code that reads the results back both build their names
// here and so agree.
std::string Numbered(const char* prefix, std::size_t index, const char* suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%03zu%s", prefix, index, suffix);
    return name;
}

// Every line gets the CR LF that DOS text files use, the last one included.
std::string DosLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// The floppy's files: a fresh FAT image filled with mtools.
bool MakeFloppy(const ScratchDirectory& scratch, const TreeContents& files) {
    std::string image = scratch / FloppyImage;
    // With -C mkfs.fat creates the image file itself, and 1440 is its size in blocks of 1024
    // bytes, a 1.44 MB floppy.
    if (!Run(Quoted(MKFS_FAT_PATH) + " -C " + Quoted(image) + " 1440 >/dev/null"))
        return false;
    for (const auto& [name, bytes] : files) {
        // mcopy needs a host file to copy from. The prefix keeps a test file's name from clashing
        // with the other entries of the scratch directory, such as c, home or dosbox.conf.
        std::string staged = scratch / ("stage-" + name);
        WriteFile(staged, bytes);
        if (!Run(Quoted(MCOPY_PATH) + " -i " + Quoted(image) + " " + Quoted(staged) +
                 " ::" + Quoted(name)))
            return false;
    }
    return true;
}

// The floppy's root directory afterwards, read back with mtools into a directory of its own.
TreeContents FloppyFiles(const ScratchDirectory& scratch) {
    std::string out = scratch / "floppy-out";
    ::mkdir(out.c_str(), 0700);
    // The status is ignored on purpose: with an image that is missing or has no files, nothing is
    // copied and the directory made above is read as it is. -n lets mcopy overwrite without
    // asking, so it cannot stop at a prompt.
    Run(Quoted(MCOPY_PATH) + " -n -i " + Quoted(scratch / FloppyImage) + " ::* " + Quoted(out) +
        " 2>/dev/null");
    return ContentsOfTree(out);
}

} // namespace

// The checks run in order and the first thing missing is the one reported. The FAT tools are
// looked for only when the caller has floppy cases, so other runs do not depend on them.
std::optional<std::string> DosRunsUnavailable(bool floppy) {
    if (!IsFile(DOSBOX_PATH))
        return "DOSBox is not installed (apt-get install dosbox)";
    for (const char* program : {"VORNAK.COM", "QUIBEN.COM", "DOSRUN.COM"})
        if (!IsFile(std::string(DOS_PROGRAM_DIR) + "/" + program))
            return std::string("the DOS programs are not built here (") + program +
                   "): the dos workflow builds them";
    if (floppy && (!IsFile(MCOPY_PATH) || !IsFile(MKFS_FAT_PATH)))
        return "a FAT image needs mtools and dosfstools";
    return std::nullopt;
}

// Works in three steps: lay out drive C: and one RUN.BAT for all cases, start DOSBox once, then
// collect what each case left. The case's index ties the steps together through its directory
// C000, record R000.BIN and output O000.TXT. There is one outcome per case, even when DOSBox
// failed or was stopped early.
std::vector<DosOutcome> RunUnderDos(const std::vector<DosCase>& cases) {
    ScratchDirectory scratch;
    std::string drive = scratch / "c";
    std::string home = scratch / "home";
    ::mkdir(drive.c_str(), 0700);
    ::mkdir(home.c_str(), 0700);
    WriteFile(scratch / "dosbox.conf", Configuration);
    for (const char* program : {"VORNAK.COM", "QUIBEN.COM", "DOSRUN.COM"})
        WriteFile(drive + "/" + program, ReadFile(std::string(DOS_PROGRAM_DIR) + "/" + program));

    bool floppy = false;
    std::vector<std::string> batch = {"@ECHO OFF"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DosCase& c = cases[i];
        std::string directory = Numbered("C", i, "");
        if (c.on_floppy) {
            // The result decides whether the image is mounted further down; an image that could
            // not be filled is left out of the DOSBox command.
            floppy = MakeFloppy(scratch, c.files);
            batch.push_back("A:");
            batch.push_back("CD \\");
        } else {
            // The mkdir that follows gives a case without files its directory too; where the
            // directory exists already, it fails without effect.
            MakeTree(drive + "/" + directory, c.files);
            ::mkdir((drive + "/" + directory).c_str(), 0700);
            for (const std::string& sub : c.directories)
                ::mkdir((drive + "/" + directory + "/" + sub).c_str(), 0700);
            // The drive comes first, because CD without a drive letter works on the current drive,
            // which is A: after a floppy case.
            batch.push_back("C:");
            batch.push_back("CD \\" + directory);
        }
        // Room for two digits and the terminator. DOSRUN reads exactly two characters, so 7 has to
        // be passed as 07.
        char attribute[3];
        std::snprintf(attribute, sizeof attribute, "%02X", c.attribute);
        // The blank at the end lets this stand directly in front of the harness's path: 64 gives
        // "LOADFIX -64 ", and 0 gives nothing.
        std::string loadfix =
            c.loadfix_kb > 0 ? "LOADFIX -" + std::to_string(c.loadfix_kb) + " " : "";
        // The arguments stand in the order DOSRUN expects. The first case at its defaults, with
        // the tail " X", gives: C:\DOSRUN.COM C:\R000.BIN 0 1E 2 C:\VORNAK.COM X > C:\O000.TXT.
        // The tail is joined on without a blank, so it must bring its own. Paths are absolute
        // because the current directory, and for a floppy case the drive, differs from case to
        // case.
        batch.push_back(loadfix + "C:\\DOSRUN.COM C:\\" + Numbered("R", i, ".BIN") + " " +
                        std::to_string(c.ticks) + " " + attribute + " " + std::to_string(c.row) +
                        " C:\\" + c.program + c.tail + " > C:\\" + Numbered("O", i, ".TXT"));
    }
    batch.push_back("C:");
    WriteFile(drive + "/RUN.BAT", DosLines(batch));

    // The cd makes dosbox.conf and dosbox.log relative to the scratch directory, and HOME keeps
    // the user's own DOSBox settings out of the run. SDL's dummy drivers do without a display or
    // sound device. The 120 seconds cover the whole batch, not one case.
    std::string command = "cd " + Quoted(scratch.path()) + " && HOME=" + Quoted(home) +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 " +
                          Quoted(DOSBOX_PATH) + " -conf dosbox.conf -c " +
                          Quoted("mount c " + drive);
    // DOSBox carries out its -c commands in order, so the mount has to stand before the one that
    // calls RUN.BAT.
    if (floppy)
        command += " -c " + Quoted(std::string("imgmount a ") + scratch.path() + "/" + FloppyImage +
                                   " -t floppy");
    // Without CALL, control would not come back from RUN.BAT and the exit after it would not be
    // reached.
    command += " -c c: -c 'CALL RUN.BAT' -c exit >dosbox.log 2>&1";
    Run(command);

    std::vector<DosOutcome> outcomes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        DosOutcome outcome;
        std::string record = drive + "/" + Numbered("R", i, ".BIN");
        // The exit status of DOSBox was not looked at; a case that was not reached shows by its
        // missing record, and its screen then stays as constructed.
        if (PathExists(record))
            outcome.screen = DecodeScreenRecord(ReadFile(record));
        std::string output = drive + "/" + Numbered("O", i, ".TXT");
        if (PathExists(output))
            outcome.output = ReadFile(output);
        outcome.files = cases[i].on_floppy ? FloppyFiles(scratch)
                                           : ContentsOfTree(drive + "/" + Numbered("C", i, ""));
        outcomes.push_back(outcome);
    }
    return outcomes;
}

std::vector<CaseOutcome> RunCasesUnderDos(const std::vector<CaseRun>& runs) {
    std::vector<DosCase> cases;
    for (const CaseRun& run : runs) {
        DosCase dos_case{.program = run.tool == Tool::Vornak ? "VORNAK.COM" : "QUIBEN.COM",
                         .files = run.files};
        // The arguments a and b give the tail " a b".
        for (const std::string& argument : run.arguments)
            dos_case.tail += " " + argument;
        cases.push_back(dos_case);
    }
    const std::vector<DosOutcome> ran = RunUnderDos(cases);
    std::vector<CaseOutcome> outcomes;
    for (std::size_t i = 0; i < ran.size(); ++i) {
        const ScreenRecord& screen = ran[i].screen;
        const PredictedScreen untouched('.', cases[i].attribute, cases[i].row);
        // Termination type 0 is a normal end. Any other, DOSRUN's own FFh for a failed EXEC
        // included, turns the status into -1, whatever exit code was recorded.
        outcomes.push_back({screen.termination == 0 ? screen.exit_code : -1, ran[i].output,
                            ScreenDifferences(screen, untouched), ran[i].files});
    }
    return outcomes;
}

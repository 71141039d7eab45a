// SPDX-License-Identifier: BSD-2-Clause
// The host layer: the only code that calls the operating system.
//
// Words used across the host layer:
//   handle        an open file or device, as the layers above keep it (Handle below)
//   host error    a number the host's calls answer with, 0 for success; only the host reads it
//                 and maps it onto an ErrorNumber (host_errors.h)
//   probe         ProbeRegularFile: the look that accepts a name as a regular file
//   accepted file the file a probe accepted under a name; later calls on the name reach that
//                 file, whatever the name leads to by then, until the run creates or renames a
//                 file under the name
//   input         the accepted file that the program takes as the one it works on (TakeInput),
//                 whose owner bounds what the run may remove and accept
//   held file     a file kept from other runs until the process ends (HoldFile, and every
//                 created file)
//   created file  a file the run made (Create); while it lies at its name it is the run's to
//                 remove, and a failed run removes it (RemoveCreatedFiles)
//   working file  the created file that holds a result until a rename puts it in its place
//   replace       a rename onto a name that may exist (RenameOver), never a write into a file
//   run's record  the table of the files above, the same on every host (run_files.h)
//
// Everything above the layer works in terms of handles and host errors. The file calls go through
// one table, `host::Files`, so that tests can install a table of their own to count the calls the
// stream layer makes or to make any of them fail.
//
// Each host has a folder of its own beside this header (posix/, win32/, dos/); its host_platform.h
// gives the path limit, the separators, the codes that differ between hosts, the rooms of the
// run's record and how its screen takes bytes.
#pragma once

#include "host_platform.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace host {

// An open file or device. What stands behind it is the host's alone (a descriptor, the number of
// a system handle, a DOS handle): the layers above keep handles, compare them and give them back.
enum class Handle : int {};

// The process's standard handles, which every host has.
inline constexpr Handle StandardInputHandle{0};
inline constexpr Handle StandardOutputHandle{1};
inline constexpr Handle StandardErrorHandle{2};

// Identity of a file on disk, for telling whether two names reach the same file.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
};

// Every call answers 0 on success or the host's error code. Names are resolved through one
// handle per directory, opened at the first call on a name there (see host_paths.h).
struct FileCalls {
    // A name the probe accepted is read from the probe's own open of it, from its beginning.
    int (*OpenRead)(const char* name, Handle* handle);
    // Makes a file that this run alone can reach, held until the process ends. A file already at
    // the name is replaced, never written into: its other names keep their bytes. The call
    // refuses (access denied, or the name exists) a file it may not write or remove, a symbolic
    // link or other reparse point, a FIFO or socket, and a name taken by another process in
    // between; HeldByAnotherProcess when another process holds the file. A character device is
    // opened as it is on DOS and Win32; POSIX refuses it, unopened. Nobody else can open the new
    // file before it has its final permissions: on POSIX it stays private (mode 0600, the
    // running user's, without the access list a directory's default list would give it) until
    // CopyPermissions or LimitPermissions gives it a mode, or else takes the umask's default
    // when it is closed; on Win32 its share mode admits no other reader or writer for as long as
    // the run lasts. Too many open files, with nothing changed, while the host keeps track of as
    // many created files as it can.
    int (*Create)(const char* name, Handle* handle);
    int (*Read)(Handle handle, unsigned char* buffer, std::size_t size, std::size_t* got);
    int (*Write)(Handle handle, const unsigned char* bytes, std::size_t count,
                 std::size_t* written);
    int (*Close)(Handle handle);
    // Makes the file's data durable.
    int (*Sync)(Handle handle);
    bool (*IsCharDevice)(Handle handle);
    // Learns the kind first and opens only a regular file, for reading and writing, without
    // creating. Answers 0 only for such a file, which the name is then accepted as: later calls
    // on the name reach that file. On POSIX a symbolic link on the way is followed only when it
    // belongs to the running user or to the owner of what it leads to.
    int (*ProbeRegularFile)(const char* name);
    // Keeps other runs off the file accepted under the name until the process ends, as a created
    // file is kept: a run that needs it, as its input or to remove it, finds it held.
    // HeldByAnotherProcess when another process holds it already. On POSIX only another run's
    // hold counts, a write lock, which needs a handle open for writing: a lock that a mere
    // reader of the file can take never stops a run.
    int (*HoldFile)(const char* name);
    // 0 when nothing lies at the name, or a regular file that this run could write and, in a
    // directory where only owners may remove files, remove as its input's owner could: the checks
    // that Create makes of what it replaces, with nothing changed. Otherwise access denied, or
    // HeldByAnotherProcess.
    int (*CheckReplaceable)(const char* name);
    // Never replaces an existing target (the name exists).
    int (*RenameNoReplace)(const char* from, const char* to);
    // Replaces the target in one step, so that the target's name never goes missing. A target
    // the probe accepted is replaced only while the name still leads to that file; any other
    // target passes CheckReplaceable first. Access denied otherwise, with nothing changed. The
    // result bears the name as the directory stores the replaced entry: on a volume that folds
    // letter case, the spelling of `to` never replaces the stored one.
    // DOS has no rename that replaces: there the target passes CheckReplaceable, is deleted and
    // the file then renamed, in that order, so that between the two calls the name is missing.
    int (*RenameOver)(const char* from, const char* to);
    // An accepted name answers for the accepted file.
    int (*Identify)(const char* name, FileIdentity* identity);
    // Gives the open file the permission bits, owner and group (where allowed) and access list of
    // the named one; an accepted name gives the accepted file's as they are now. Set-id bits go
    // only with the owner and group they belong to. Made once the file's text is complete. A
    // volume that keeps no owners, modes or access lists (exFAT, FAT) is no failure: the file has
    // what that volume gives every file.
    int (*CopyPermissions)(const char* from_name, Handle to);
    // For a file made from the named one that stays the running user's: it is opened to no one
    // the named file is closed to. On POSIX its mode is the default (0666 less the umask) with
    // no more for its group and others than the named file gives them (its group only where the
    // two share it), and it has no access list; on Win32 it takes the named file's access list,
    // as CopyPermissions gives it.
    int (*LimitPermissions)(const char* from_name, Handle to);
};

extern const FileCalls SystemFiles;
extern const FileCalls* Files;

// For tests: route the file calls through another table (nullptr restores the system's).
void InstallFileCalls(const FileCalls* calls);

// Writes out whatever the block cache still gathers for any handle (see block_cache.h). Every
// rename does it first, and the run's end does it last; a failure found there is
// dropped, because the only writer then is one that was closed, which wrote out its own bytes
// and reported their failure at its close.
void WriteOutFiles();

// Takes the file accepted under the name as the run's input: each program takes its first
// argument right after the probe accepted it, before it probes anything else. From then on, a run
// whose input is another user's removes no more than that user could where only owners may
// remove files, and accepts only what that user could read where others may have put it (POSIX;
// see run_files.h). A name that no probe accepted leaves the run without an input, as every run
// is on DOS, which keeps no accepted file.
void TakeInput(const char* name);

// Removes what this run created and has not renamed, while each name still leads to the run's
// own file: a failed run leaves no working file behind.
void RemoveCreatedFiles();

// Terminal and process services.
// The arguments the run takes in place of main's own: on Win32 the wide command line, split as the
// C runtime splits it and carried as WTF-8 (win32/wide_command_line.h); on POSIX and DOS main's,
// as they are.
void TakeCommandLine(int* argc, char*** argv);
// Puts the null device on any of the standard handles the process was started without, so that
// no file the run opens takes one of their numbers and receives console output or the error line.
void ClaimStandardHandles();
void DiscardTerminalInput(Handle handle);
// Writes every byte it can, retrying short writes; the outcome is not reported. The plain byte
// stream: the console's, when standard error is no screen, and the error line's.
void WriteAllBytes(Handle handle, const unsigned char* bytes, std::size_t count);
[[noreturn]] void ExitProcess(int status);

// Signal handlers: SIGPIPE and SIGXFSZ ignored, so that a closed pipe or a file-size limit is a
// failed write with its number; SIGINT raising the flag. Restore, right before the process ends,
// puts back what was there where it would outlast the process (DOS's vectors and break checking);
// where the handlers end with the process, as on POSIX, it has nothing to do.
void InstallBreakHandler(volatile std::sig_atomic_t* break_flag);
void RestoreHandlers();

} // namespace host

// The display adapter's roles, which the console paints through when standard error is a screen.
//
// A cell is at (column, row), both from 0 at the top left corner. An attribute is the adapter's
// colour byte: bits 0-2 the foreground (blue, green, red), bit 3 bright, bits 4-6 the background,
// bit 7 blink. How bytes map to cells is the host's (ScreenMapsEveryByte in host_platform.h), and
// so is when a character in the last column moves the cursor on (ScreenWrapsAtOnce): the console
// keeps the cursor and the attribute in a record of its own and wraps the rows by it.
namespace host::screen {

// The colours a screen shows before anybody sets them. A host that cannot read back the
// attribute under the cursor paints in them until the console is given an attribute.
inline constexpr int OwnColours = -1;

// The 80-column colour text mode, and whether a mode is a text mode at all.
inline constexpr std::uint8_t TextMode80 = 3;
inline constexpr bool IsTextMode(std::uint8_t mode) {
    return mode <= 3 || mode == 7;
}

struct Size {
    int columns; // 0 when the screen reports none
    int rows;    // 0 when the screen reports none
};

// Whether standard error is a screen.
bool IsScreen();
std::uint8_t DisplayMode();
// Setting a mode clears the screen.
void SetDisplayMode(std::uint8_t mode);
Size ScreenSize();
void PlaceCursor(int column, int row);
// False when the host cannot read the cursor back.
bool ReadCursor(int* column, int* row);
// False when the host cannot read the attribute under the cursor back.
bool AttributeAtCursor(std::uint8_t* attribute);
// One cell's bytes at the cursor, in the attribute (or OwnColours). The cursor does not move. A
// character that takes two cells (host::ScreenCountsWideCharacters) covers the next one as well.
void WriteCell(const unsigned char* bytes, std::size_t count, int attribute);
// Moves the screen's contents up by `rows` and blanks the rows that come free in the attribute.
void ScrollUp(int rows, int attribute);
// Blanks the whole screen in the attribute and puts the cursor in its top left corner.
void Clear(int attribute);
// What was painted since the last call reaches the screen: the end of each paint.
void Show();
// The run's painting is over: the screen's colours go back to what they were, where they changed.
void FinishScreen();

} // namespace host::screen

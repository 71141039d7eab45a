// SPDX-License-Identifier: BSD-2-Clause
// Plain helpers for the files a test or fuzz target prepares and reads back. They use no test
// framework and build on every host the suites run on, so that the Linux suites, the fuzz targets
// and the Windows suite share them.
#pragma once

#include <map>
#include <string>

// What the kit does with a file call that failed: the handler gets a sentence naming the call,
// the file and the cause. The default one prints it and aborts, which a fuzz target reports as a
// crash; the googletest part of the kit installs one that fails the running test and lets it go
// on.
using KitFailureHandler = void (*)(const std::string& message);
void SetKitFailureHandler(KitFailureHandler handler);
void KitFailure(const std::string& message);

// Each reports through KitFailure when the file cannot be written or read.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Reads the file and removes it. A process holds each file it created until it ends, so that
// another create at the name would find it taken: a test that creates a name again in the same
// process takes the file away first.
std::string TakeFile(const std::string& path);
// Whether there is an entry at the name; on POSIX hosts without following a symbolic link there.
bool PathExists(const std::string& path);

// What a directory holds, for comparing it before and after a run or with a literal tree: every
// entry under it by its name relative to it, in the host's own form ("sub/TEXT.TXT",
// "SUB\TEXT.TXT"), with a file's bytes, or "<dir>" for a directory. Each host's kit reads one
// and makes one (tree_snapshot.cpp on POSIX, where a link, a FIFO or a device has contents of its
// own too; windows_run.cpp).
using TreeContents = std::map<std::string, std::string>;
inline const std::string DirectoryEntry = "<dir>";
TreeContents ContentsOfTree(const std::string& root);
// Creates the entries, and the directories their names need: a directory where "<dir>" stands.
void MakeTree(const std::string& root, const TreeContents& tree);

#ifdef _WIN32
// Names on Windows are UTF-8, as the programs carry them: every helper here takes them so, and
// these turn them into the UTF-16 of the system's wide calls and back. An unpaired surrogate takes
// the three bytes of its value (ED A0 80 - ED BF BF), as in the programs; other bytes of no
// UTF-8 character become U+FFFD.
std::wstring WideName(const std::string& name);
std::string NarrowName(const std::wstring& name);
#endif

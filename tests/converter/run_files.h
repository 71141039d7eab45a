// What a directory holds, for comparing a whole scratch directory before and after a run.
#pragma once

#include <map>
#include <string>

// Relative path of every entry, recursively, with what it holds: a file's bytes, "<dir>" for a
// directory, "-> target" for a symbolic link (not followed), "<special>" for anything else.
using DirectoryTree = std::map<std::string, std::string>;

DirectoryTree ReadTree(const std::string& root);

// Creates the files (and the directories their names need) of a tree whose entries are all files.
void MakeTree(const std::string& root, const DirectoryTree& tree);

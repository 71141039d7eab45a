/*
 * Reads a directory tree into a map from relative names to contents, and creates the files of such
 * a map under a root, so that a test can lay out a directory and later compare what it holds.
 */
#include "run_files.h"

#include "program_run.h"

#include <filesystem>

namespace fs = std::filesystem;

DirectoryTree ReadTree(const std::string& root) {
    DirectoryTree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        // Tested first because is_directory and is_regular_file follow a link and would describe
        // its target.
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[name] = "<dir>";
        else if (entry.is_regular_file())
            tree[name] = ReadFile(entry.path().string());
        else
            tree[name] = "<special>"; // never opened: a FIFO would block the reader
    }
    return tree;
}

void MakeTree(const std::string& root, const DirectoryTree& tree) {
    for (const auto& [name, bytes] : tree) {
        fs::path path = fs::path(root) / name;
        fs::create_directories(path.parent_path());
        WriteFile(path.string(), bytes);
    }
}

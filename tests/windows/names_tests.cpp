// SPDX-License-Identifier: BSD-2-Clause
// Names beyond ASCII, for both programs: the file named is the file converted, and the name is
// shown as typed. The command line reaches the programs in UTF-16, as a Windows shell passes it.
#include "windows_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each name, and beside it the file of the name that the ANSI code page's best fit makes of it,
// where there is one: the look-alike is never touched.
struct NameCase {
    const char* label;
    std::string name, look_alike;
};

const NameCase Names[] = {
    {"Greek", "\xCE\xA9mega.txt", "Omega.txt"},                               // Ω
    {"full-width", "\xEF\xBC\xA1.txt", "A.txt"},                              // Ａ
    {"Cyrillic", "\xD0\x96\xD1\x91\xD0\xBB\xD1\x82\xD1\x8B\xD0\xB9.txt", ""}, // Жёлтый
    {"CJK", "\xE4\xB8\xAD\xE6\x96\x87.txt", ""},                              // 中文
    {"accented", "R\xC3\xA9sum\xC3\xA9.txt", "Resume.txt"},                   // Résumé
    {"in a CJK folder", "\xE6\x96\x87\xE4\xBB\xB6\\\xCE\xA9.txt",
     "\xE6\x96\x87\xE4\xBB\xB6\\O.txt"},
};

const std::string Begin = "@BEGIN_FILE_ID.DIZ";

// The tree of a case: the named file and its look-alike, each with a text of its own, and the
// folder they lie in.
TreeContents TreeOf(const NameCase& c, const std::string& text, const std::string& other) {
    TreeContents tree{{c.name, text}};
    if (std::size_t slash = c.name.find('\\'); slash != std::string::npos)
        tree[c.name.substr(0, slash)] = DirectoryEntry;
    if (!c.look_alike.empty())
        tree[c.look_alike] = other;
    return tree;
}

TEST(WindowsProgramNames, VornakConvertsTheFileNamedAndShowsItsName) {
    for (const NameCase& c : Names) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        MakeTree(scratch.path(), TreeOf(c, "named\n", "look-alike\n"));
        ProgramResult run = RunProgram(VornakPath, {c.name}, scratch.path());
        EXPECT_EQ(run.status, 0u) << run.output;
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(ContentsOfTree(scratch.path()), TreeOf(c, "named\r\n", "look-alike\n"));

        TakeFile(scratch / c.name);
        run = RunProgram(VornakPath, {c.name}, scratch.path());
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.console, "\r\nFile not found: " + c.name + "\r\n");
    }
}

TEST(WindowsProgramNames, QuibenReadsTheFileNamedAndShowsItsName) {
    for (const NameCase& c : Names) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        const TreeContents before = TreeOf(c, Begin + "named@END", Begin + "look-alike@END");
        MakeTree(scratch.path(), before);
        ProgramResult run = RunProgram(QuibenPath, {c.name}, scratch.path());
        EXPECT_EQ(run.status, 0u) << run.output;
        EXPECT_EQ(run.console, "");
        TreeContents after = before;
        after["FILE_ID.DIZ"] = "named";
        EXPECT_EQ(ContentsOfTree(scratch.path()), after);

        run = RunProgram(QuibenPath, {"NO" + c.name}, scratch.path());
        EXPECT_EQ(run.status, 0u);
        EXPECT_EQ(run.console, "File not found NO" + c.name + "\r\n");
    }
}

// The append file by a name beyond ASCII, beside its look-alike.
TEST(WindowsProgramNames, TheAppendFileNamedIsTheOneSpliced) {
    ScratchDirectory scratch;
    WriteFile(scratch / "\xCE\xA9.ADD", "omega");
    WriteFile(scratch / "O.ADD", "look-alike");
    WriteFile(scratch / "TEXT.TXT", "a\n");
    ProgramResult run = RunProgram(VornakPath, {"TEXT.TXT", "\xCE\xA9.ADD", "/E"}, scratch.path());
    EXPECT_EQ(run.status, 0u) << run.output;
    EXPECT_EQ(ReadFile(scratch / "TEXT.TXT"), "a\r\nomega");
    EXPECT_EQ(ReadFile(scratch / "O.ADD"), "look-alike");
}

} // namespace

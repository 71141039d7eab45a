// SPDX-License-Identifier: BSD-2-Clause
#include "wide_command_line.h"

#include "host.h"

#include <cwchar>
#include <windows.h>

namespace host::wide {
namespace {

// The units of the argument being split: never more than the line holds.
wchar_t Word[LineUnits];
std::size_t WordLength;

bool IsBlank(wchar_t unit) {
    return unit == L' ' || unit == L'\t';
}

void Add(wchar_t unit) {
    Word[WordLength++] = unit;
}

// The argument split so far becomes the next word.
void EndWord(Arguments* arguments, std::size_t* used) {
    char* word = arguments->bytes + *used;
    std::size_t length = wtf8::Encode(Word, WordLength, word);
    word[length] = '\0';
    *used += length + 1;
    arguments->words[arguments->count++] = word;
    WordLength = 0;
}

} // namespace

void SplitCommandLine(const wchar_t* line, Arguments* arguments) {
    const wchar_t* end = line + ::wcsnlen(line, LineUnits);
    const wchar_t* p = line;
    std::size_t used = 0;
    arguments->count = 0;
    WordLength = 0;

    bool in_quotes = false;
    for (; p < end && (in_quotes || !IsBlank(*p)); ++p) {
        if (*p == L'"')
            in_quotes = !in_quotes;
        else
            Add(*p);
    }
    EndWord(arguments, &used);

    for (;;) {
        while (p < end && IsBlank(*p))
            ++p;
        if (p == end)
            break;
        in_quotes = false;
        for (;;) {
            std::size_t backslashes = 0;
            while (p < end && *p == L'\\') {
                ++p;
                ++backslashes;
            }
            bool literal = true; // whether the unit at p is part of the argument
            if (p < end && *p == L'"') {
                if (backslashes % 2 == 0) {
                    if (in_quotes && p + 1 < end && p[1] == L'"')
                        ++p; // the second of two quotes inside a quoted part is the literal one
                    else {
                        literal = false;
                        in_quotes = !in_quotes;
                    }
                }
                backslashes /= 2;
            }
            for (; backslashes > 0; --backslashes)
                Add(L'\\');
            if (p == end || (!in_quotes && IsBlank(*p)))
                break;
            if (literal)
                Add(*p);
            ++p;
        }
        EndWord(arguments, &used);
    }
    arguments->words[arguments->count] = nullptr;
}

} // namespace host::wide

namespace host {

namespace {
wide::Arguments CommandLineArguments;
} // namespace

void TakeCommandLine(int* argc, char*** argv) {
    wide::SplitCommandLine(::GetCommandLineW(), &CommandLineArguments);
    *argc = CommandLineArguments.count;
    *argv = CommandLineArguments.words;
}

} // namespace host

// SPDX-License-Identifier: BSD-2-Clause
#include "shared_cases.h"

#include <cstddef>

using namespace std::string_literals;

namespace {

std::string Xs(std::size_t count) {
    return std::string(count, 'x');
}

std::string LongAppendFile() {
    std::string bytes;
    // Every seventh byte is a bare LF, so the text starts "ABCDEF", LF, "HIJKLM", LF. It holds no
    // CR and no 0x1A, and its last byte is a letter, so whatever is joined on continues its last
    // line.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i % 7 == 6 ? '\n' : 'A' + i % 26);
    return bytes;
}

} // namespace

std::string Repeat(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The rows fit one rule: CRs are dropped, each LF comes out as CR LF, and a 0x1A ends the text
// unless it is the very first byte. So "a", CR, CR, LF gives "a", CR, LF. Empty input stands
// apart: it gives a single 0x1A, while a lone CR gives an empty file.
std::vector<ConversionCase> ConversionCases() {
    // Some literals are split after \x1A because a hex escape takes in every hex digit that
    // follows, and "a" and "b" are such digits. The s suffix keeps the bytes after a NUL.
    std::vector<ConversionCase> cases = {
        {"CR LF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"final end marker", "a\r\n\x1A", "a\r\n"},
        {"LF lines", "a\nb\n", "a\r\nb\r\n"},
        {"bare CR", "a\rb", "ab"},
        {"LF CR", "a\n\rb", "a\r\nb"},
        {"CR CR LF", "a\r\r\n", "a\r\n"},
        {"no final line end", "abc", "abc"},
        {"empty", "", "\x1A"},
        {"1A alone", "\x1A", "\x1A"},
        {"leading 1A is data",
         "\x1A"
         "a\n",
         "\x1A"
         "a\r\n"},
        {"second 1A ends",
         "\x1A\x1A"
         "a",
         "\x1A"},
        {"1A ends the text",
         "a\x1A"
         "b",
         "a"},
        {"CR before 1A", "a\r\x1A", "a"},
        {"other bytes pass", "\x00\x09\xFF\x7F\x1B"s, "\x00\x09\xFF\x7F\x1B"s},
        {"a lone CR as the whole text", "\r", ""},
        {"a lone LF as the whole text", "\n", "\r\n"},
    };
    // The stream moves 128 bytes at a time and the host larger blocks: line ends and the end
    // marker at and around those boundaries.
    for (std::size_t n : {126, 127, 128, 129, 255, 256, 65535}) {
        // With n = 127 the CR of a CR LF pair is the last byte of the first 128 and the LF the
        // first of the next. The LF row grows by one byte and the CR row shrinks by one, so input
        // and output offsets differ from there on.
        std::string at = " at " + std::to_string(n);
        cases.push_back({"CR LF" + at, Xs(n) + "\r\nz", Xs(n) + "\r\nz"});
        cases.push_back({"LF" + at, Xs(n) + "\nz", Xs(n) + "\r\nz"});
        cases.push_back({"CR" + at, Xs(n) + "\rz", Xs(n) + "z"});
    }
    // The "y" and LF after the marker must not reach the output, wherever in a block the marker
    // falls.
    for (std::size_t n : {127, 128, 129, 65535, 65536, 65537, 200000})
        cases.push_back({"1A at " + std::to_string(n),
                         Xs(n) + "\x1A"
                                 "y\n",
                         Xs(n)});
    // Each unit is 10 bytes going in and 10 coming out: the LF gains a CR and the bare CR at the
    // end is dropped, so "ef" runs into the next "ab". That makes 400000 bytes each way.
    cases.push_back(
        {"many mixed lines", Repeat("ab\r\ncd\nef\r", 40000), Repeat("ab\r\ncd\r\nef", 40000)});
    cases.push_back({"many mixed lines then 1A",
                     Repeat("ab\r\ncd\nef\r", 40000) + "\x1A"
                                                       "tail\n",
                     Repeat("ab\r\ncd\r\nef", 40000)});
    return cases;
}

// The expectations follow the second character alone, in either case: "xS" and "/Start" act as S,
// "SB" acts as B, and a single "S" selects nothing.
std::vector<SpliceSwitchCase> SpliceSwitchCases() {
    const std::string start = "Na\r\n", end = "a\r\nN", both = "Na\r\nN", none = "a\r\n";
    return {
        {"/S", start}, {"/s", start},     {"-S", start}, {"xS", start},
        {"SS", start}, {"/Start", start}, {"/e", end},   {"/b", both},
        {"SB", both},  {"S", none},       {"/X", none},  {"/", none},
    };
}

// The input is converted as in ConversionCases, but the append file is copied as it is up to a
// 0x1A after its first byte. An empty piece yields one 0x1A, so /B with both files empty gives
// three: append, input, append.
std::vector<SpliceByteCase> SpliceByteCases() {
    const std::string long_append = LongAppendFile();
    // In its row the append text goes in twice around "b", CR, LF: 1000 + 3 + 1000 = 2003 bytes,
    // with its bare LFs unchanged.
    return {
        {"empty append file and empty input", "", "", "/B", "\x1a\x1a\x1a"},
        {"empty append file in front", "a", "", "/S",
         "\x1a"
         "a"},
        {"final end marker dropped", "a\n", "N\r\n\x1a", "/B", "N\r\na\r\nN\r\n"},
        {"bare LF stays bare", "a\n", "A\n", "/E", "a\r\nA\n"},
        {"nothing between the pieces", "a", "A", "/E", "aA"},
        {"first byte 1A copied, later 1A ends", "b", "\x1aX\x1aY", "/B", "\x1aXb\x1aX"},
        {"CR, NUL and FF unchanged", "b", "\r\0\xff\r"s, "/S", "\r\0\xff\rb"s},
        {"copies longer than a buffer", "b\n", long_append, "/B",
         long_append + "b\r\n" + long_append},
        {"line ends of both kinds copied up to the end marker", "a\n",
         "N\nA\r\n\x1a"
         "after the end",
         "/B", "N\nA\r\na\r\nN\nA\r\n"},
    };
}

// The description runs from right after the marker to an upper-case @END, with bare LFs turned
// into CR LF. In the marker, case is ignored for letters only. A second @ directly after a first
// does not start a new match, though a complete marker further on still counts.
std::vector<ExtractionCase> MarkerCases() {
    // The marker is 18 characters long, so the row that takes substr(0, 17) lacks just the final
    // Z.
    const std::string Begin = "@BEGIN_FILE_ID.DIZ";
    return {
        {"upper case", Begin + "text@END", "text"},
        {"lower case", "@begin_file_id.diz" + std::string("text@END"), "text"},
        {"mixed case", "@BeGiN_fIlE_iD.dIz" + std::string("text@END"), "text"},
        {"text before the marker on its line", "Upload: " + Begin + " Hello@END", " Hello"},
        {"doubled @ is not recognised", "@" + Begin + "text@END", std::nullopt},
        {"doubled @, a later marker is", "@" + Begin + "one@END\r\n" + Begin + "two@END", "two"},
        {"punctuation must match exactly", "@begin_file_id,diz" + std::string("x@END"),
         std::nullopt},
        {"the letters only are folded", "@BEGIN-FILE_ID.DIZx@END", std::nullopt},
        {"marker cut short by the end of input", "notes " + Begin.substr(0, 17), std::nullopt},
        {"marker cut short after its @", "notes @", std::nullopt},
        {"empty input", "", std::nullopt},
        {"no marker", "just some text\r\nand more\r\n", std::nullopt},
        {"only the first description", Begin + "one@END\r\n" + Begin + "two@END", "one"},
        {"bare LF lines", Begin + "\nABCDEFGH\n@END\n", "\r\nABCDEFGH\r\n"},
        {"lower-case end marker is text", Begin + " a @end b @END c", " a @end b "},
        {"0x1A before the marker ends the scan", "x\x1A" + Begin + "ok@END", std::nullopt},
    };
}

// SPDX-License-Identifier: BSD-2-Clause
#include "shared_cases.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>

using namespace std::string_literals;

namespace {

std::string Xs(std::size_t count) {
    return std::string(count, 'x');
}

// Makes 1000 bytes in which each seventh is a bare LF: "ABCDEF", LF, "HIJKLM", LF and so on. The
// text holds no 0x1A, so a splice must copy it whole, and its length carries it past several
// 128-byte moves.
std::string LongAppendFile() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i % 7 == 6 ? '\n' : 'A' + i % 26);
    return bytes;
}

std::u16string RepeatUnits(std::u16string_view unit, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// UTF-16 behind its byte-order mark, in both byte orders: the byte cases' conversion in 16-bit
// units, the mark being the first unit.
void AddUnitCases(std::vector<ConversionCase>& cases) {
    for (bool little : {true, false}) {
        // Puts the mark in front of the units and encodes both in the chosen order. Inputs and
        // expected texts both pass through here, so each expectation also says that the mark
        // survives.
        auto text = [little](std::u16string_view units) {
            // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on u"..." + string.
            std::u16string marked(1, u'\uFEFF');
            marked.append(units);
            return Utf16Units(little, marked);
        };
        // An odd last byte is no unit: in the little-endian 61 00 0A 00 0A, the first 0A becomes
        // CR LF while the last stays a single 0A. Behind a U+001A it goes with the rest. Literals
        // are split after \x1A where a letter from a to f follows, since a hexadecimal escape
        // would swallow that letter.
        const ConversionCase unit_cases[] = {
            {"LF lines", text(u"a\nb\n"), text(u"a\r\nb\r\n")},
            {"CR LF lines", text(u"a\r\nb\r\n"), text(u"a\r\nb\r\n")},
            {"a lone CR", text(u"a\rb"), text(u"ab")},
            {"U+001A right after the mark",
             text(u"\x1A"
                  u"a\n"),
             text(u"")},
            {"U+001A ends the text",
             text(u"a\n\x1A"
                  u"b\n"),
             text(u"a\r\n")},
            // Units holding the bytes 0A, 0D and 1A that are neither line ends nor the end.
            {"units holding line-end bytes", text(u"\u0A0A\u0D0D\u1A1A\u0A00\u0D00\u1A00\u0A0D"),
             text(u"\u0A0A\u0D0D\u1A1A\u0A00\u0D00\u1A00\u0A0D")},
            {"surrogates", text(u"\U0001F600\n\xDC00\xD800"), text(u"\U0001F600\r\n\xDC00\xD800")},
            {"an odd last byte", text(u"a\n") + "\n", text(u"a\r\n") + "\n"},
            {"an odd last byte behind the end", text(u"a\x1A") + "\n", text(u"a")},
            {"only the mark", text(u""), text(u"")},
            {"the mark and an odd byte", text(u"") + "\x1A", text(u"") + "\x1A"},
            {"lines across buffers", text(RepeatUnits(u"ab\r\ncd\nef\r", 3000)),
             text(RepeatUnits(u"ab\r\ncd\r\nef", 3000))},
            {"U+001A behind several blocks", text(RepeatUnits(u"x", 40000) + u"\x1A" + u"y\n"),
             text(RepeatUnits(u"x", 40000))},
        };
        for (const ConversionCase& c : unit_cases)
            cases.push_back(
                {(little ? "UTF-16 LE: " : "UTF-16 BE: ") + c.label, c.input, c.expected});
    }
    // The s suffix keeps the NULs, at which a plain literal would be cut. The bytes behind FF FE
    // decide: with 00 00 the LF gains a single CR byte, whereas FF FE 00 0A 0A 00 reads as the
    // units 0A00 and 000A, so just the second is a line end and becomes 0D 00 0A 00.
    const ConversionCase byte_cases[] = {
        {"FF FE 00 00 (UTF-32) stays bytes", "\xFF\xFE\0\0\n\0"s, "\xFF\xFE\0\0\r\n\0"s},
        {"FF FE 00 and another byte is UTF-16", "\xFF\xFE\0\n\n\0"s, "\xFF\xFE\0\n\r\0\n\0"s},
        {"FF FE 00 alone", "\xFF\xFE\0"s, "\xFF\xFE\0"s},
        {"FE FF 00 00 is UTF-16", "\xFE\xFF\0\0\0\n"s, "\xFE\xFF\0\0\0\r\0\n"s},
        {"half a mark is bytes", "\xFE\n", "\xFE\r\n"},
        {"FF FF is bytes", "\xFF\xFF\n\0"s, "\xFF\xFF\r\n\0"s},
        {"a mark behind the first byte is bytes", "a\xFF\xFE\n\0"s, "a\xFF\xFE\r\n\0"s},
    };
    cases.insert(cases.end(), std::begin(byte_cases), std::end(byte_cases));
}

} // namespace

std::string Repeat(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

std::string Utf16Units(bool little, std::u16string_view units) {
    std::string bytes;
    for (char16_t unit : units) {
        // Shifting and masking make the result independent of the host's own byte order: U+FEFF
        // gives FF FE when little is true, and FE FF otherwise.
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

std::vector<ConversionCase> ConversionCases() {
    // An LF gains a CR where it lacks one, and a CR with no LF behind it vanishes. A 0x1A ends the
    // text except as the first byte, where it is data. Empty input gives a single 0x1A, but input
    // that merely converts to nothing, such as a lone CR, leaves an empty file.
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
        // With n = 127 the CR is the last byte of the first 128-byte move and the LF the first of
        // the next, so the CR's fate depends on a byte not yet read. With n = 126 the pair just
        // fits, and with 128 it opens the second move.
        std::string at = " at " + std::to_string(n);
        cases.push_back({"CR LF" + at, Xs(n) + "\r\nz", Xs(n) + "\r\nz"});
        cases.push_back({"LF" + at, Xs(n) + "\nz", Xs(n) + "\r\nz"});
        cases.push_back({"CR" + at, Xs(n) + "\rz", Xs(n) + "z"});
    }
    // The marker sits at offset n: 127 is the last byte of a 128-byte move, 128 the first of the
    // next. The "y" line behind it must vanish.
    for (std::size_t n : {127, 128, 129, 65535, 65536, 65537, 200000})
        cases.push_back({"1A at " + std::to_string(n),
                         Xs(n) + "\x1A"
                                 "y\n",
                         Xs(n)});
    // The closing CR of one copy meets the "a" of the next and is dropped, while the bare LF gains
    // a CR. Ten bytes thus become ten, and the 400000 bytes keep their length although their
    // contents shift.
    cases.push_back(
        {"many mixed lines", Repeat("ab\r\ncd\nef\r", 40000), Repeat("ab\r\ncd\r\nef", 40000)});
    // Here the last CR stands directly before the 0x1A and is dropped as well, so the expected
    // text equals that of the case above.
    cases.push_back({"many mixed lines then 1A",
                     Repeat("ab\r\ncd\nef\r", 40000) + "\x1A"
                                                       "tail\n",
                     Repeat("ab\r\ncd\r\nef", 40000)});
    AddUnitCases(cases);
    return cases;
}

std::vector<SpliceSwitchCase> SpliceSwitchCases() {
    const std::string start = "Na\r\n", end = "a\r\nN", both = "Na\r\nN", none = "a\r\n";
    // The second character alone decides, in either case of letter: S puts the append file in
    // front, E behind, B at both ends. The first character may be anything and those after the
    // second are ignored, so "/Start" acts as "/S". A single character, or another letter, leaves
    // a plain conversion.
    return {
        {"/S", start}, {"/s", start},     {"-S", start}, {"xS", start},
        {"SS", start}, {"/Start", start}, {"/e", end},   {"/b", both},
        {"SB", both},  {"S", none},       {"/X", none},  {"/", none},
    };
}

std::vector<SpliceByteCase> SpliceByteCases() {
    const std::string long_append = LongAppendFile();
    const std::string le_text = Utf16Units(true, u"\uFEFFa\nb"),
                      le_made = Utf16Units(true, u"\uFEFFa\r\nb");
    // The U+001A ends this input, so the "b" is missing from be_made and an append file placed
    // behind follows the CR LF directly.
    const std::string be_text = Utf16Units(false, u"\uFEFFa\n\x1A"
                                                  u"b"),
                      be_made = Utf16Units(false, u"\uFEFFa\r\n");
    // A UTF-16 append file is copied as bytes, up to the first 0x1A byte behind its first.
    const std::string le_append = Utf16Units(true, u"\uFEFFN\n\x1A"
                                                   u"x");
    // The input is converted but the append file is not: its bare LF and CR stay. Its first six
    // bytes in le_append are the mark, "N" and LF, and the 1A at offset 6 stops the copy. An empty
    // piece adds one 0x1A, so an empty input between two empty copies gives three.
    return {
        {"UTF-16 input behind the append file, its mark kept", le_text, "N\n", "/S",
         "N\n" + le_made},
        {"UTF-16 input before the append file", be_text, "N\n", "/E", be_made + "N\n"},
        {"UTF-16 input between two copies", be_text, "N\n", "/B", "N\n" + be_made + "N\n"},
        {"UTF-16 append file copied as bytes", "a\n", le_append, "/B",
         le_append.substr(0, 6) + "a\r\n" + le_append.substr(0, 6)},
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

std::vector<ExtractionCase> ExtractionCases() {
    const std::string Begin = "@BEGIN_FILE_ID.DIZ";
    // nullopt means that no file is made, which differs from an empty description. The opening
    // marker matches in any case of letter, the end marker in capitals alone. A second @ directly
    // after the first does not start a new match. The marker has 18 characters, so the cut at 17
    // lacks just its final Z.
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

namespace {

// A tree for a failure message: each entry's name with its contents, or its size where they are
// long (the long texts of the tables would bury the difference).
std::string Described(const TreeContents& tree) {
    std::ostringstream out;
    for (const auto& [name, contents] : tree) {
        out << "\n  " << name << ": ";
        // PrintToString quotes the text and escapes control characters, so a stray CR or 0x1A
        // shows in the message. At 81 bytes and more the length stands in for the contents.
        if (contents.size() <= 80)
            out << testing::PrintToString(contents);
        else
            out << contents.size() << " bytes";
    }
    return out.str();
}

} // namespace

void AddRun(std::vector<ExpectedRun>& runs, std::string label, Tool tool,
            std::vector<std::string> arguments, TreeContents before, TreeContents after) {
    // The reference holds until the vector next grows, so the run is filled in completely before
    // another is added.
    ExpectedRun& run = runs.emplace_back();
    run.label = std::move(label);
    run.run.tool = tool;
    run.run.arguments = std::move(arguments);
    run.run.files = std::move(before);
    run.after = std::move(after);
}

std::vector<ExpectedRun> ConversionRuns() {
    std::vector<ExpectedRun> runs;
    for (const ConversionCase& c : ConversionCases())
        AddRun(runs, c.label, Tool::Vornak, {"TEXT.TXT"}, {{"TEXT.TXT", c.input}},
               {{"TEXT.TXT", c.expected}});
    return runs;
}

std::vector<ExpectedRun> SpliceSwitchRuns() {
    std::vector<ExpectedRun> runs;
    // BBS.ADD is listed in the expected tree too, so a run that changed or removed the append file
    // fails.
    for (const SpliceSwitchCase& c : SpliceSwitchCases())
        AddRun(runs, "switch " + c.switch_text, Tool::Vornak,
               {"TEXT.TXT", "BBS.ADD", c.switch_text}, {{"TEXT.TXT", "a\n"}, {"BBS.ADD", "N"}},
               {{"BBS.ADD", "N"}, {"TEXT.TXT", c.expected}});
    return runs;
}

std::vector<ExpectedRun> SpliceByteRuns() {
    std::vector<ExpectedRun> runs;
    for (const SpliceByteCase& c : SpliceByteCases())
        AddRun(runs, c.label, Tool::Vornak, {"TEXT.TXT", "BBS.ADD", c.switch_text},
               {{"TEXT.TXT", c.input}, {"BBS.ADD", c.append}},
               {{"BBS.ADD", c.append}, {"TEXT.TXT", c.expected}});
    return runs;
}

std::vector<ExpectedRun> ExtractionRuns(const std::vector<ExtractionCase>& cases) {
    std::vector<ExpectedRun> runs;
    for (const ExtractionCase& c : cases) {
        // The input must survive unchanged. Without a description the tree holds IN.TXT alone, so
        // even an empty FILE_ID.DIZ fails the case.
        TreeContents after = {{"IN.TXT", c.input}};
        if (c.description)
            after["FILE_ID.DIZ"] = *c.description;
        AddRun(runs, c.label, Tool::Quiben, {"IN.TXT"}, {{"IN.TXT", c.input}}, std::move(after));
    }
    return runs;
}

void ExpectRuns(CaseRunner run_cases, const std::vector<ExpectedRun>& runs, TreeListing listed) {
    std::vector<CaseRun> started;
    for (const ExpectedRun& expected : runs)
        started.push_back(expected.run);
    const std::vector<CaseOutcome> outcomes = run_cases(started);
    // Outcomes are matched to runs by index, so a runner that returns too few must stop the check
    // here, before the loop reads past the end.
    ASSERT_EQ(outcomes.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].label);
        EXPECT_EQ(outcomes[i].status, 0);
        EXPECT_EQ(outcomes[i].output, "");
        EXPECT_EQ(outcomes[i].console, "");
        const TreeContents after = listed ? listed(runs[i].after) : runs[i].after;
        // The trees are compared inside EXPECT_TRUE so that Described words the failure; EXPECT_EQ
        // would print both trees itself, long texts included.
        EXPECT_TRUE(outcomes[i].files == after) << "left" << Described(outcomes[i].files)
                                                << "\nwhere it should leave" << Described(after);
    }
}

// SPDX-License-Identifier: BSD-2-Clause
#include "runtime_error_line.h"

#include <regex>

std::optional<RuntimeErrorLine> ParseRuntimeErrorLine(std::string_view output) {
    // Static, so the pattern is compiled once. The hex digits must be upper case.
    static const std::regex Line("Runtime error ([0-9]{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\\.\r\n");
    std::match_results<std::string_view::const_iterator> match;
    // regex_match must cover the whole output, so text before or after the line, or a second line,
    // gives nullopt.
    if (!std::regex_match(output.begin(), output.end(), match, Line))
        return std::nullopt;
    // "Runtime error 005 at 0000:1234." with its CR LF gives 5 and "0000:1234".
    return RuntimeErrorLine{std::stoi(match[1].str()), match[2].str()};
}

testing::AssertionResult IsRuntimeErrorLine(const std::string& output, int number) {
    std::optional<RuntimeErrorLine> line = ParseRuntimeErrorLine(output);
    if (!line)
        return testing::AssertionFailure()
               << "not one runtime error line: " << testing::PrintToString(output);
    if (line->number != number)
        return testing::AssertionFailure() << "runtime error " << line->number << ", expected "
                                           << number << ": " << testing::PrintToString(output);
    return testing::AssertionSuccess();
}

# SPDX-License-Identifier: BSD-2-Clause
# Reads the JUnit file that ctest writes (the test presets' outputJUnitFile) and prints one line
# per skipped test: its name and the reason it gave. ctest itself lists skipped tests by name
# only; the reason is in each test's output:
# - GoogleTest prints "FILE:LINE: Skipped", then the GTEST_SKIP message, then "[  SKIPPED ]";
# - a script that ends with the skip status prints lines that start with "SKIP:".
# Run as: awk -v prefix=TEXT -f tests/skipped.awk FILE

function unescape(text) {
  gsub(/&lt;/, "<", text)
  gsub(/&gt;/, ">", text)
  gsub(/&quot;/, "\"", text)
  gsub(/&apos;/, "'", text)
  gsub(/&amp;/, "\\&", text)
  return text
}

function attribute(line, key, rest) {
  rest = line
  if (!sub(".*[ \t]" key "=\"", "", rest)) return ""
  sub(/".*/, "", rest)
  return unescape(rest)
}

# A GTEST_SKIP message's lines are joined with blanks, a script's SKIP lines with semicolons.
function add(text, separator) {
  if (text == "") return
  reason = reason == "" ? text : reason separator text
}

/<testcase / {
  # A parameterized test's name carries its parameter again, as "  # GetParam() = VALUE".
  name = attribute($0, "name")
  sub(/  # GetParam\(\) = .*/, "", name)
  skipped = attribute($0, "status") == "notrun"
  ctest_reason = reason = ""
  in_output = in_message = 0
}

/<skipped / { ctest_reason = attribute($0, "message") }

{
  line = $0
  if (sub(/.*<system-out>/, "", line)) in_output = 1
  if (in_output) {
    closing = sub(/<\/system-out>.*/, "", line)
    line = unescape(line)
    if (line ~ /^\[  SKIPPED \]/) in_message = 0
    else if (in_message) add(line, " ")
    else if (line ~ /: Skipped$/) in_message = 1
    else if (line ~ /^SKIP: /) add(substr(line, 7), "; ")
    if (closing) in_output = 0
  }
}

/<\/testcase>/ && skipped {
  if (reason == "") reason = "no reason given (" ctest_reason ")"
  print prefix name ": " reason
}

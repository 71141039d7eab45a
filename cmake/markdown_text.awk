# SPDX-License-Identifier: BSD-2-Clause
# What the scripts that turn CHANGELOG.md into plain text share (changelog_text.awk,
# debian_changelog.awk): the form of a version heading, the stop on a line of a form they do not
# know, and the wrap of a paragraph to the global `width`. Given to awk first: awk -f markdown_text.awk -f SCRIPT.

function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# Stops unless the line is a version heading, "## VERSION - YYYY-MM-DD": $2 is then the version
# and $4 the date.
function check_version_heading() {
  if (!match($0, /^## [0-9][0-9A-Za-z.+~]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/))
    fail("a version heading must read \"## VERSION - YYYY-MM-DD\": " $0)
}

# At the end: stops when no version heading was read (`count` is how many were).
function check_some_version(count) {
  if (count > 0) return
  print FILENAME ": no version heading \"## VERSION - YYYY-MM-DD\"" > "/dev/stderr"
  exit 1
}

# Prints text wrapped to width, the first line behind lead, the others behind indent; a word
# longer than the line stands on a line of its own.
function wrap(text, lead, indent,    words, count, i, line, empty) {
  count = split(text, words, " ")
  line = lead
  empty = 1
  for (i = 1; i <= count; i++) {
    if (!empty && length(line) + 1 + length(words[i]) > width) {
      print line
      line = indent
      empty = 1
    }
    line = empty ? line words[i] : line " " words[i]
    empty = 0
  }
  if (!empty) print line
}

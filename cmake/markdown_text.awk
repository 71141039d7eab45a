# SPDX-License-Identifier: BSD-2-Clause
# What the scripts that turn CHANGELOG.md into plain text share (changelog_text.awk,
# debian_changelog.awk): the stop on a line of a form they do not know, and the wrap of a
# paragraph to the global `width`. Given to awk first: awk -f markdown_text.awk -f SCRIPT.

function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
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

# SPDX-License-Identifier: BSD-2-Clause
# Turns CHANGELOG.md into plain text, for a reader with Notepad or a DOS screen rather than a
# Markdown viewer: the Windows ZIP's CHANGELOG.txt and the DOS ZIP's CHANGES.TXT (78 columns fit
# both, and leave DOS's 80-column screen no empty row behind a full line):
#
#   awk -f markdown_text.awk -f changelog_text.awk CHANGELOG.md
#
# Each "## VERSION - YYYY-MM-DD" heading becomes "Version VERSION, YYYY-MM-DD", underlined; each
# "### GROUP" a line "GROUP:"; each "- " item a paragraph behind "  - ", and other text a plain
# paragraph. Markdown backticks are dropped and every line is wrapped to fit 78 columns (a word
# longer than that stands on a line of its own). Anything above the first version heading is the
# file's own introduction, for the project's developers, and is left out. A heading of another
# form stops the conversion, so that nothing is shown as Markdown. Line ends are LF; the build
# makes them CR LF.

BEGIN {
  width = 78
  versions = 0
  text = ""
}

# Writes out the paragraph or item being collected.
function end_text() {
  if (text == "") return
  gsub(/`/, "", text)
  if (text_is_item) wrap(text, "  - ", "    ")
  else wrap(text, "", "")
  text = ""
}

function underline(heading, mark,    line) {
  line = heading
  gsub(/./, mark, line)
  print heading
  print line
}

/^## / {
  check_version_heading()
  end_text()
  if (versions == 0) {
    underline("Changes to vornak and quiben, version by version", "=")
  }
  versions++
  print ""
  underline("Version " $2 ", " $4, "-")
  # The first paragraph or group under a heading follows an empty line, as every other does.
  pending_gap = 1
  next
}

versions == 0 { next }

/^### / {
  end_text()
  print ""
  print substr($0, 5) ":"
  pending_gap = 0
  next
}

/^- / {
  end_text()
  if (pending_gap) print ""
  pending_gap = 0
  text = substr($0, 3)
  text_is_item = 1
  next
}

/^[ \t]*$/ {
  end_text()
  pending_gap = 1
  next
}

/^#/ { fail("a heading other than ## or ###: " $0) }

{
  line = $0
  sub(/^[ \t]+/, "", line)
  if (text == "") {
    if (pending_gap) print ""
    pending_gap = 0
    text = line
    text_is_item = 0
  } else {
    text = text " " line
  }
}

END {
  if (failed) exit 1
  check_some_version(versions)
  end_text()
}

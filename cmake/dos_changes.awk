# SPDX-License-Identifier: BSD-2-Clause
# Turns CHANGELOG.md into the DOS ZIP's CHANGES.TXT, plain text for an 80-column screen:
#
#   awk -v title='Changes in ...' -f dos_changes.awk CHANGELOG.md
#
# Each "## VERSION - YYYY-MM-DD" section becomes a heading "VERSION (YYYY-MM-DD)", underlined;
# each "### GROUP" a line "GROUP:" with the group's "- " items below it; other text a paragraph.
# Markdown backticks are dropped, and every line is wrapped to fit 79 columns: a line of 80
# would leave an empty row behind it on DOS's screen. Anything above the first version heading
# is the file's own introduction and is left out.

BEGIN {
  width = 79
  entries = 0
  text = ""
  print title
  print underline(title, "=")
}

function underline(heading, mark,    line) {
  line = heading
  gsub(/./, mark, line)
  return line
}

# Prints text wrapped to width, the first line behind lead, the others behind indent.
function wrap(text, lead, indent,    words, count, i, line) {
  count = split(text, words, " ")
  line = lead
  for (i = 1; i <= count; i++) {
    if (line != lead && line != indent && length(line) + 1 + length(words[i]) > width) {
      print line
      line = indent
    }
    line = (line == lead || line == indent) ? line words[i] : line " " words[i]
  }
  if (line != lead && line != indent) print line
}

# A blank line in front of every block but the items of one list.
function block() {
  print ""
}

# Writes out the paragraph or item being collected.
function end_text() {
  if (text == "") return
  gsub(/`/, "", text)
  if (is_item) {
    wrap(text, "  - ", "    ")
  } else {
    block()
    wrap(text, "", "")
  }
  text = ""
}

/^## / {
  end_text()
  entries++
  heading = $2 " (" $4 ")"
  block()
  print heading
  print underline(heading, "-")
  next
}

entries == 0 { next }

/^### / {
  end_text()
  block()
  print substr($0, 5) ":"
  next
}

/^- / {
  end_text()
  text = substr($0, 3)
  is_item = 1
  next
}

/^[ \t]*$/ {
  end_text()
  next
}

{
  line = $0
  sub(/^[ \t]+/, "", line)
  if (text == "") {
    text = line
    is_item = 0
  } else {
    text = text " " line
  }
}

END {
  end_text()
}

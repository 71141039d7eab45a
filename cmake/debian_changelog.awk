# SPDX-License-Identifier: BSD-2-Clause
# Turns CHANGELOG.md into a Debian changelog (deb-changelog(5)), the package's
# usr/share/doc/PACKAGE/changelog.gz:
#
#   awk -v package=NAME -v maintainer='Name <address>' -f markdown_text.awk \
#       -f debian_changelog.awk CHANGELOG.md
#
# Each "## VERSION - YYYY-MM-DD" section becomes one entry, dated that day. Text right under the
# heading becomes an item of its own; each "### GROUP" becomes an item "GROUP:" with the group's
# "- " items below it. Markdown backticks are dropped, and every line is wrapped to fit 79
# columns. Anything above the first version heading is the file's own introduction and is left
# out. A version heading of another form stops the conversion, so that no entry loses its date.

BEGIN {
  width = 79
  entries = 0
  item = ""
}

# Writes out the item being collected: "  * " at the top level, "    - " inside a group.
function end_item() {
  if (item == "") return
  gsub(/`/, "", item)
  if (item_in_group) wrap(item, "    - ", "      ")
  else wrap(item, "  * ", "    ")
  item = ""
}

function end_entry() {
  end_item()
  if (entries == 0) return
  printf "\n -- %s  %s\n", maintainer, entry_date
}

# RFC 5322 date at midnight UTC of an ISO date, weekday included.
function debian_date(iso,    part, y, m, d, offsets, days, months) {
  split(iso, part, "-")
  y = part[1] + 0; m = part[2] + 0; d = part[3] + 0
  if (m < 1 || m > 12 || d < 1 || d > 31) fail("no such date: " iso)
  split("0 3 2 5 0 3 5 1 4 6 2 4", offsets, " ")
  split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  if (m < 3) y--
  weekday = (y + int(y / 4) - int(y / 100) + int(y / 400) + offsets[m] + d) % 7
  return sprintf("%s, %02d %s %04d 00:00:00 +0000", days[weekday + 1], d, months[m], part[1])
}

/^## / {
  check_version_heading()
  end_entry()
  if (entries > 0) print ""
  entries++
  printf "%s (%s) unstable; urgency=medium\n\n", package, $2
  entry_date = debian_date($4)
  in_group = 0
  next
}

entries == 0 { next }

/^### / {
  end_item()
  group = substr($0, 5)
  wrap(group ":", "  * ", "    ")
  in_group = 1
  next
}

/^- / {
  end_item()
  item = substr($0, 3)
  item_in_group = in_group
  next
}

/^[ \t]*$/ {
  end_item()
  next
}

/^#/ { fail("a heading other than ## or ###: " $0) }

{
  line = $0
  sub(/^[ \t]+/, "", line)
  if (item == "") {
    item = line
    item_in_group = 0
  } else {
    item = item " " line
  }
}

END {
  if (failed) exit 1
  check_some_version(entries)
  end_entry()
}

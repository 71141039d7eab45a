# SPDX-License-Identifier: BSD-2-Clause
# Turns LICENSE into the package's usr/share/doc/PACKAGE/copyright, in the machine-readable
# format (copyright-format 1.0), so that the licence text is written down once:
#
#   awk -v package=NAME -v license=SPDX-NAME -f debian_copyright.awk LICENSE
#
# LICENSE is a title line, a "Copyright (c) YEARS, HOLDER" line, then the licence's terms; the
# terms become the text of the License field, an empty line written as " .".

function fail(message) {
  print FILENAME ": " message > "/dev/stderr"
  failed = 1
  exit 1
}

!holder && /^Copyright \(c\) / {
  holder = substr($0, 15)
  sub(/, /, " ", holder)
  next
}

!holder { next }

!started && /^[ \t]*$/ { next }

{
  started = 1
  terms[++count] = $0
}

END {
  if (failed) exit 1
  if (!holder) fail("no line \"Copyright (c) YEARS, HOLDER\"")
  if (!count) fail("no licence terms behind the copyright line")
  while (count > 0 && terms[count] ~ /^[ \t]*$/) count--

  print "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  print "Upstream-Name: " package
  print ""
  print "Files: *"
  print "Copyright: " holder
  print "License: " license
  for (i = 1; i <= count; i++) print (terms[i] ~ /^[ \t]*$/ ? " ." : " " terms[i])
}

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check_file_id.sh FILE_ID.DIZ VERSION: the description an archive carries is what an upload
# processor takes for a file list: at most 10 lines of at most 45 characters, printable 7-bit
# ASCII, every line ended by CR LF, the first a summary (no leading blank) that names VERSION.
# Says what is wrong and ends with 1 otherwise. The archive checks run it on their archive's
# FILE_ID.DIZ.
set -euo pipefail
diz=$1 version=$2
export LC_ALL=C

fail() {
  echo "$diz: $*" >&2
  exit 1
}

[ -s "$diz" ] || fail "missing or empty"
stray=$(tr -d '\r\n\040-\176' <"$diz" | od -An -tx1 | tr -s ' \n' ' ')
[ -z "${stray// /}" ] || fail "holds bytes other than printable 7-bit ASCII and CR LF:$stray"
line_ends=$(tr -cd '\n' <"$diz" | wc -c)
[ "$(tr -cd '\r' <"$diz" | wc -c)" = "$line_ends" ] && [ "$(grep -c $'\r$' "$diz")" = "$line_ends" ] &&
  [ "$(tail -c 1 "$diz" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "has a line that does not end in CR LF"
[ "$line_ends" -le 10 ] || fail "has $line_ends lines, more than 10"
wide=$(tr -d '\r' <"$diz" | awk 'length > 45 { printf "line %d has %d characters; ", NR, length }')
[ -z "$wide" ] || fail "${wide%; }, more than 45"
summary=$(head -n 1 "$diz" | tr -d '\r')
[[ $summary == [!\ ]* ]] || fail "its first line, the summary, is empty or starts with a blank"
[[ $summary == *"$version"* ]] || fail "its first line \"$summary\" does not name version $version"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The rule that every archive check holds FILE_ID.DIZ to (tests/common/check_file_id.sh): a
# description that keeps it passes, and each way of breaking it is refused with its reason.
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

crlf() { sed 's/$/\r/'; }
good=$'Tools 2.1: a summary\nsecond line'
line45=$(printf 'x%.0s' {1..45})
# Each case: a label, the text as lines (CR LF added), and what the refusal names (empty: none).
cases=(
  "ten lines of 45|$(printf "Tools 2.1 %s\n" "${line45:10}"; for i in {2..10}; do echo "$line45"; done)|"
  "eleven lines|$(echo "Tools 2.1"; for i in {2..11}; do echo "line $i"; done)|11 lines"
  "a line of 46|$good"$'\n'"${line45}y|line 3 has 46 characters"
  "a byte above 7Eh|$good"$'\n'$'caf\xe9'"|other than printable"
  "a tab|$good"$'\n'$'a\tb'"|other than printable"
  "no version|a summary without it|does not name version 2.1"
  "a leading blank| Tools 2.1|starts with a blank"
  "an empty first line|"$'\n'"Tools 2.1|starts with a blank"
)
for entry in "${cases[@]}"; do
  label=${entry%%|*} reason=${entry##*|}
  text=${entry#*|}
  text=${text%|*}
  crlf <<<"$text" >"$scratch/FILE_ID.DIZ"
  if said=$(bash "$check" "$scratch/FILE_ID.DIZ" 2.1 2>&1); then
    [ -z "$reason" ] || { echo "FAIL: $label: accepted"; exit 1; }
  else
    [ -n "$reason" ] || { echo "FAIL: $label: refused: $said"; exit 1; }
    [[ $said == *"$reason"* ]] || { echo "FAIL: $label: refused without naming \"$reason\": $said"; exit 1; }
  fi
done
# Line ends other than CR LF: a bare LF, and no line end after the last line.
printf 'Tools 2.1\r\nbare\n' >"$scratch/FILE_ID.DIZ"
! bash "$check" "$scratch/FILE_ID.DIZ" 2.1 2>/dev/null || { echo "FAIL: a bare LF was accepted"; exit 1; }
printf 'Tools 2.1\r\nlast' >"$scratch/FILE_ID.DIZ"
! bash "$check" "$scratch/FILE_ID.DIZ" 2.1 2>/dev/null || { echo "FAIL: a last line without CR LF was accepted"; exit 1; }
echo "FILE_ID.DIZ rule: ${#cases[@]} cases and two line-end cases"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# planted_links_test.sh RUN-UNDER-WINE PREFIX VORNAK.EXE QUIBEN.EXE: a symbolic link planted at a
# name that a run creates, replaces or converts. wine opens what a Unix link leads to even when
# asked not to follow reparse points, so the host must see that the name's entry is not the file
# it opened: every case ends with runtime error 005, the link and what it leads to untouched, and
# nothing else left in the directory. Runs in a directory that only this user can enter.
set -euo pipefail
run_under_wine=$1 prefix=$2 vornak=$3 quiben=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# program | arguments | link name | where it leads
cases=(
  "$vornak|TEXT.TXT|TEXT.\$\$\$|VICTIM.TXT"
  "$vornak|TEXT.TXT|TEXT.\$\$\$|MISSING.TXT"
  "$vornak|TEXT.TXT|TEXT.TXT|VICTIM.TXT"
  "$quiben|IN.TXT|FILE_ID.\$\$\$|VICTIM.TXT"
  "$quiben|IN.TXT|FILE_ID.\$\$\$|MISSING.TXT"
  "$quiben|IN.TXT|FILE_ID.DIZ|VICTIM.TXT"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r program argument link target <<<"$entry"
  work=$scratch/work
  rm -rf "$work" && mkdir "$work"
  printf 'victim\n' >"$work/VICTIM.TXT"
  printf 'a\n@BEGIN_FILE_ID.DIZ new@END\n' >"$work/IN.TXT"
  [ "$link" = TEXT.TXT ] || printf 'a\n' >"$work/TEXT.TXT"
  ln -s "$target" "$work/$link"
  before=$(cd "$work" && find . -printf '%p %y %l\n' | sort && cat VICTIM.TXT TEXT.TXT 2>/dev/null)
  status=0
  output=$(cd "$work" && "$run_under_wine" "$prefix" "$program" "$argument" 2>/dev/null) || status=$?
  after=$(cd "$work" && find . -printf '%p %y %l\n' | sort && cat VICTIM.TXT TEXT.TXT 2>/dev/null)
  label="$(basename "$program") $argument, $link -> $target"
  if [ "$status" != 5 ] || ! [[ $output =~ ^Runtime\ error\ 005\ at\ [0-9A-F]{4}:[0-9A-F]{4}\. ]]; then
    echo "FAIL $label: status $status, output: $output"
    failures=$((failures + 1))
  elif [ "$before" != "$after" ]; then
    printf 'FAIL %s: the directory changed\nbefore:\n%s\nafter:\n%s\n' "$label" "$before" "$after"
    failures=$((failures + 1))
  else
    echo "ok   $label"
  fi
done
exit $((failures > 0))

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# console_screen_test.sh RUN-UNDER-WINE PREFIX VORNAK.EXE SUPPORT-TESTS.EXE: what a person sees on a
# Windows console. wine gives a program started in a pseudo-terminal a real console; tmux runs it
# in a detached pane of 80 by 25 cells, over rows of other text, and shows the cells with their
# colours. Skips (77) without tmux. SHOW_PANE=1 prints each pane.
set -euo pipefail
run_under_wine=$1 prefix=$2 vornak=$3 support_tests=$4
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed; this test reads the console off a tmux pane"; exit 77; }

scratch=$(mktemp -d)
socket=$scratch/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

plain='' coloured=''
# Runs the Windows program with its arguments in a fresh pane that is full of other text first,
# and reads the pane back once the program ended.
run_in_pane() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -f "$scratch/status"
  {
    echo 'for row in $(seq 1 30); do echo "earlier output $row"; done'
    printf '%q ' "$run_under_wine" "$prefix" "$@"
    echo ">$scratch/stdout"
    echo "echo \"status \$?\" >$scratch/status"
    echo 'sleep 60'
  } >"$scratch/pane.sh"
  tmux -S "$socket" new-session -d -x 80 -y 25 "bash $scratch/pane.sh"
  for _ in $(seq 1 600); do
    [ -s "$scratch/status" ] && break
    sleep 0.1
  done
  [ -s "$scratch/status" ] || { echo "$1 did not end"; exit 1; }
  plain=$(tmux -S "$socket" capture-pane -p)
  coloured=$(tmux -S "$socket" capture-pane -p -e)
  [ -z "${SHOW_PANE:-}" ] || show_pane
}

failures=0
check() { # check DESCRIPTION COMMAND...
  if ! "${@:2}"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
row() { sed -n "$(($1 + 1))p" <<<"$plain"; }
coloured_row() { sed -n "$(($1 + 1))p" <<<"$coloured"; }
lacks() { ! grep -qF -- "$1" <<<"$2"; }
holds() { grep -qF -- "$1" <<<"$2"; }
show_pane() { echo "--- the pane:"; cat -A <<<"$coloured" | head -25; }

# The help screen: cleared, homed, in attribute 7, which wine paints in the terminal's own light
# grey on black, so no other colour may show.
run_in_pane "$vornak"
check "vornak ends with status 0" grep -qx "status 0" "$scratch/status"
check "the help starts in the top left corner" [ "$(row 0)" = "Vornak Version 1.0 BETA" ]
check "the dashes on the third row" [ "$(row 2)" = "$(printf -- '-%.0s' $(seq 1 73))" ]
check "the last help line on the fourteenth row" \
  [ "$(row 13 | sed 's/ *$//')" = "Example: VORNAK FILENAME.TXT BBS.ADD /B" ]
check "no earlier output is left" lacks "earlier output" "$plain"
check "the help shows in no other colour" lacks $'\e[' "$coloured"
[ "$failures" -eq 0 ] || show_pane

# The console layer's attributes and wrapping, painted by the support library's own test.
failures_before=$failures
run_in_pane "$support_tests" --gtest_filter=WindowsConsole.*
check "the painting test passes" grep -qx "status 0" "$scratch/status"
check "the painting test ran on a console" lacks "SKIPPED" "$(cat "$scratch/stdout")"
check "a row of the full width" [ "$(row 0)" = "$(printf 'A%.0s' $(seq 1 80))" ]
check "in yellow on blue (0x1E)" holds $'\e[93m\e[44mAAAA' "$(coloured_row 0)"
check "its line end leaves an empty row" [ -z "$(row 1 | tr -d ' ')" ]
check "a wider line fills its row" [ "$(row 2)" = "$(printf 'B%.0s' $(seq 1 80))" ]
check "and goes on at the next row's left edge" [ "$(row 3 | sed 's/ *$//')" = "BBBBB" ]
check "the next line below it" [ "$(row 4 | sed 's/ *$//')" = "end" ]
check "nothing earlier is left" lacks "earlier output" "$plain"
[ "$failures" -eq "$failures_before" ] || show_pane

[ "$failures" -eq 0 ] || exit 1
echo "help screen and console painting as expected"

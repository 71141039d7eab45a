#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# console_screen_test.sh RUN-UNDER-WINE PREFIX VORNAK.EXE QUIBEN.EXE SUPPORT-TESTS.EXE: what a person
# sees on a Windows console. wine gives a program started in a pseudo-terminal a real console; tmux
# runs it in a detached pane of 80 by 25 cells, over rows of other text, and shows the cells with
# their colours. Skips (77) without tmux. SHOW_PANE=1 prints each pane.
set -euo pipefail
run_under_wine=$1 prefix=$2 vornak=$3 quiben=$4 support_tests=$5
# wine builds a program's wide command line from its Unix arguments through the locale, and tmux
# shows the cells' characters in it.
export LANG=C.UTF-8
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed; this test reads the console off a tmux pane"; exit 77; }

scratch=$(mktemp -d)
socket=$scratch/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

plain='' coloured='' earlier_rows=30
mkdir "$scratch/empty"
# Runs the Windows program with its arguments, in an empty directory, in a fresh pane that is full
# of earlier_rows rows of other text first, and reads the pane back once the program ended.
run_in_pane() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -f "$scratch/status"
  {
    printf 'cd %q\n' "$scratch/empty"
    echo "for row in \$(seq 1 $earlier_rows); do echo \"earlier output \$row\"; done"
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

# Names as typed: Greek, accented, CJK, full-width and Cyrillic letters, in both programs'
# messages, through one cmd whose console they share; a character two cells wide counts two for
# the wrap, and one that would stick out of the row starts the next. The pane starts empty:
# wine's console takes its first row for the terminal's top one. wine keeps one character a cell
# and shows a row to the terminal cell by cell, so the programs fill the cell behind a wide
# character with a zero-width space, which tmux keeps with the character before it: it is taken
# out of what the pane shows.
failures_before=$failures
# cmd takes its command from its own command line, where a program's path must hold no blank: the
# programs run from the scratch directory, as Z:\...\vornak.exe.
mkdir "$scratch/bin" && cp "$vornak" "$quiben" "$scratch/bin"
windows_name() { echo "Z:${1//\//\\}"; }
v=$(windows_name "$scratch/bin/$(basename "$vornak")")
q=$(windows_name "$scratch/bin/$(basename "$quiben")")
x63=$(printf 'x%.0s' $(seq 1 63))
commands=(
  "$v Ωmega.txt"
  "$q Résumé.txt"
  "$v 中文.txt"
  "$v Ａ.txt"
  "$q Жёлтый.txt"
  "$v ${x63}中文.txt"
  "$v ${x63%x}中文.txt"
)
line=$(printf '%s & ' "${commands[@]}")
earlier_rows=0 run_in_pane cmd /c "${line% & }"
check "the names' runs end with status 0" grep -qx "status 0" "$scratch/status"
shown=$(LC_ALL=C sed 's/\xe2\x80\x8b//g; s/ *$//' <<<"$plain" | head -n 14)
expected=$(printf '%s\n' "" "File not found: Ωmega.txt" "File not found Résumé.txt" \
  "" "File not found: 中文.txt" "" "File not found: Ａ.txt" "File not found Жёлтый.txt" \
  "" "File not found: ${x63}" "中文.txt" "" "File not found: ${x63%x}中" "文.txt")
check "the names are shown as typed, wide characters two cells each" [ "$shown" = "$expected" ]
[ "$failures" -eq "$failures_before" ] || { show_pane; diff <(echo "$expected") <(echo "$shown") || true; }

[ "$failures" -eq 0 ] || exit 1
echo "help screen, console painting and names as expected"

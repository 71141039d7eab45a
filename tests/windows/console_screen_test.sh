#!/usr/bin/env bash
# console_screen_test.sh RUN-UNDER-WINE PREFIX VORNAK.EXE: what a person sees of vornak's help
# screen on a Windows console. wine gives a program started in a pseudo-terminal a real console;
# tmux runs it in a detached pane of 80 by 25 cells, over rows of other text, and shows the cells
# with their colours. Skips (77) without tmux.
set -euo pipefail
run_under_wine=$1 prefix=$2 vornak=$3
command -v tmux >/dev/null || { echo "skipped: needs tmux"; exit 77; }

scratch=$(mktemp -d)
socket=$scratch/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

# The pane is full of other text first: the clear must blank all of it.
cat >"$scratch/pane.sh" <<INNER
for row in \$(seq 1 30); do echo "earlier output \$row"; done
"$run_under_wine" "$prefix" "$vornak"
echo "status \$?" >"$scratch/status"
sleep 60
INNER
tmux -S "$socket" new-session -d -x 80 -y 25 "bash $scratch/pane.sh"
for _ in $(seq 1 600); do
  [ -s "$scratch/status" ] && break
  sleep 0.1
done
[ -s "$scratch/status" ] || { echo "vornak did not end"; exit 1; }
plain=$(tmux -S "$socket" capture-pane -p)
coloured=$(tmux -S "$socket" capture-pane -p -e)

failures=0
check() { # check DESCRIPTION COMMAND...
  if ! "${@:2}"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
row() { sed -n "$(($1 + 1))p" <<<"$plain"; }

check "exit status 0" grep -qx "status 0" "$scratch/status"
check "the help starts in the top left corner" [ "$(row 0)" = "Vornak Version 1.0 BETA" ]
check "the dashes on the third row" [ "$(row 2)" = "$(printf -- '-%.0s' $(seq 1 73))" ]
check "the last help line on the fourteenth row" \
  [ "$(row 13 | sed 's/ *$//')" = "Example: VORNAK FILENAME.TXT BBS.ADD /B" ]
check "no earlier output is left" bash -c '! grep -q "earlier output" <<<"$0"' "$plain"
# Attribute 7 is light grey on black: the help's cells carry those colours, not the pane's
# defaults.
check "the help is light grey on black" \
  bash -c 'grep -q $'"'"'\e\[37m\e\[40mVornak Version'"'"' <<<"$0" || grep -q $'"'"'\e\[37;40mVornak Version'"'"' <<<"$0"' "$coloured"

if [ "$failures" -ne 0 ]; then
  echo "--- the pane:"
  cat -A <<<"$coloured" | head -20
  exit 1
fi
echo "help screen painted, coloured and cleared as expected"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# drive_relative_test.sh RUN-UNDER-WINE VORNAK.EXE QUIBEN.EXE: "vornak D:NOTES.TXT" while another
# drive is current, as README.txt shows it. The test makes a wine prefix of its own in its scratch
# directory, with a drive D: that leads to a directory beside it. cmd changes to D:\UP and then
# to C:\WORK, and so keeps D:'s current directory for D:NAME, as Windows' cmd does; both programs
# then take D:NAME from D:\UP, never from D:'s root or from C:.
set -euo pipefail
run_under_wine=$1 vornak=$2 quiben=$3
scratch=$(mktemp -d)
prefix=$scratch/prefix
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT

"$run_under_wine" "$prefix" cmd /c exit >/dev/null 2>&1 # makes the prefix
d=$scratch/d work=$prefix/drive_c/WORK
mkdir -p "$d/UP" "$work"
ln -s "$d" "$prefix/dosdevices/d:"
printf 'named\n' >"$d/UP/NOTES.TXT"
printf 'root\n' >"$d/NOTES.TXT"
printf 'current\n' >"$work/NOTES.TXT"
printf '@BEGIN_FILE_ID.DIZupload@END' >"$d/UP/UPLOAD.TXT"

# cmd takes its command from its own command line, where a program's path must hold no blank.
mkdir "$prefix/drive_c/BIN" && cp "$vornak" "$quiben" "$prefix/drive_c/BIN"
status=0
"$run_under_wine" "$prefix" cmd /c "cd /d D:\\UP & cd /d C:\\WORK & C:\\BIN\\$(basename "$vornak") \
D:NOTES.TXT & C:\\BIN\\$(basename "$quiben") D:UPLOAD.TXT" >"$scratch/output" 2>&1 || status=$?

failures=0
expect() { # expect DESCRIPTION FILE BYTES
  if [ "$(cat "$2" 2>/dev/null)" != "$3" ]; then
    echo "FAILED: $1: $2 holds: $(cat -A "$2" 2>&1)"
    failures=$((failures + 1))
  fi
}
expect "D:NOTES.TXT is D:\\UP\\NOTES.TXT, converted" "$d/UP/NOTES.TXT" $'named\r'
expect "D:'s root is left alone" "$d/NOTES.TXT" root
expect "C:'s current directory is left alone" "$work/NOTES.TXT" current
expect "quiben read D:\\UP\\UPLOAD.TXT into C:\\WORK\\FILE_ID.DIZ" "$work/FILE_ID.DIZ" upload
leftovers=$(find "$d" "$work" -name '*.$$$')
if [ "$status" != 0 ] || [ -s "$scratch/output" ] || [ -n "$leftovers" ]; then
  echo "FAILED: status $status, working files: ${leftovers:-none}, output:"
  cat "$scratch/output"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "D:NAME names the file in D:'s current directory"

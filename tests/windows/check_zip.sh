#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check_zip.sh BUILD-DIR VERSION MAKERS: the Windows ZIP holds both programs, statically linked
# (they load only the system's own DLLs) and with their version resource, and beside them the
# documents a Windows user reads, every line ending in CR LF, and a FILE_ID.DIZ that keeps the
# rule of tests/common/check_file_id.sh.
set -euo pipefail
build=$1 version=$2 makers=$3
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
zip=$(ls "$scratch"/*.zip)
listing=$(cmake -E tar tf "$zip" | sed 's|^[^/]*/||' | sort)
expected=$(printf '%s\n' vornak.exe quiben.exe README.txt LICENSE.txt CHANGELOG.txt vornak.txt \
  quiben.txt FILE_ID.DIZ | sort)
if [ "$listing" != "$expected" ]; then
  echo "the ZIP holds:"; echo "$listing"; echo "expected:"; echo "$expected"
  exit 1
fi

cd "$scratch" && cmake -E tar xf "$zip"
for program in */vornak.exe */quiben.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | sort)
  unexpected=$(grep -viE '^(kernel32|advapi32|msvcrt)\.dll$' <<<"$imports" || true)
  if [ -n "$unexpected" ]; then
    echo "$program loads DLLs that Windows does not ship: $unexpected"
    exit 1
  fi
done
for document in */*.txt; do
  # As many lines end in CR LF as there are LFs, and the text ends with a line end.
  line_ends=$(tr -cd '\n' <"$document" | wc -c)
  if [ "$line_ends" = 0 ] || [ "$(grep -c $'\r$' "$document")" != "$line_ends" ] ||
    [ "$(tail -c 1 "$document")" != "" ]; then
    echo "$document has lines that do not end in CR LF"
    exit 1
  fi
done
grep -q 'C:\\' */README.txt || { echo "README.txt shows no C:\\ paths"; exit 1; }
bash "$here/../common/check_file_id.sh" */FILE_ID.DIZ "$version"
for program in */vornak.exe */quiben.exe; do
  # The version resource's strings are UTF-16; strings -el reads them.
  resource=$(strings -el "$program")
  for value in "$version" "$makers" "$(basename "$program")"; do
    grep -qxF "$value" <<<"$resource" || { echo "$program: no \"$value\" in its version resource"; exit 1; }
  done
done
echo "ZIP complete; both programs load only the system's DLLs and carry their version"

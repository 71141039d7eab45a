#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check_zip.sh BUILD-DIR: the Windows ZIP holds both programs, statically linked (they load only
# the system's own DLLs), with the documents beside them.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
zip=$(ls "$scratch"/*.zip)
listing=$(cmake -E tar tf "$zip" | sed 's|^[^/]*/||' | sort)
expected=$(printf '%s\n' vornak.exe quiben.exe README.md CHANGELOG.md)
[ -f "$(dirname "$0")/../../LICENSE" ] && expected+=$'\nLICENSE'
expected=$(sort <<<"$expected")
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
echo "ZIP complete; both programs load only the system's DLLs"

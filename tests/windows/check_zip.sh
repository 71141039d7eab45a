#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check_zip.sh BUILD-DIR VERSION MAKERS MINIMUM: the Windows ZIP holds both programs, statically
# linked (they load only the system's own DLLs), with their version resource and manifest and
# MINIMUM (such as 6.0) as the oldest Windows in their header, and beside them the documents a
# Windows user reads in Notepad: printable ASCII in lines of at most 80 columns, each ending in
# CR LF. All of them lie in one folder named as the ZIP is; beside the folder, at the top, where
# a bulletin board's upload processor looks, stands a FILE_ID.DIZ that keeps the rule of
# tests/common/check_file_id.sh.
set -euo pipefail
build=$1 version=$2 makers=$3 minimum=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
zip=$(ls "$scratch"/*.zip)
top=$(basename "$zip" .zip)
listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$( (printf '%s\n' vornak.exe quiben.exe README.txt LICENSE.txt CHANGELOG.txt vornak.txt \
  quiben.txt | sed "s|^|$top/|"; echo FILE_ID.DIZ) | sort)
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
export LC_ALL=C
for document in */*.txt; do
  # As many CRs as LFs, each CR in front of an LF, and the text ends with a line end.
  line_ends=$(tr -cd '\n' <"$document" | wc -c)
  if [ "$line_ends" = 0 ] || [ "$(grep -c $'\r$' "$document")" != "$line_ends" ] ||
    [ "$(tr -cd '\r' <"$document" | wc -c)" != "$line_ends" ] ||
    [ "$(tail -c 1 "$document")" != "" ]; then
    echo "$document has lines that do not end in CR LF"
    exit 1
  fi
  # Every other byte printable ASCII, which Notepad shows in any code page.
  unprintable=$(grep -naP '[^\x20-\x7e\r]' "$document" || true)
  if [ -n "$unprintable" ]; then
    echo "$document holds bytes other than printable ASCII and CR LF, in lines such as:"
    head -5 <<<"$unprintable" | cat -v
    exit 1
  fi
  wide=$(awk '{ sub(/\r$/, "") } length > 80 { print FNR ": " $0 }' "$document")
  if [ -n "$wide" ]; then
    echo "$document has lines wider than 80 columns:"
    echo "$wide"
    exit 1
  fi
done
grep -q 'C:\\' */README.txt || { echo "README.txt shows no C:\\ paths"; exit 1; }
# The change log is plain text, and the pages describe the Windows programs, not the Linux ones.
! grep -q '^#\|`' */CHANGELOG.txt || { echo "CHANGELOG.txt is Markdown"; exit 1; }
for page in vornak quiben; do
  grep -qF '%ERRORLEVEL%' */$page.txt || { echo "$page.txt names no %ERRORLEVEL%"; exit 1; }
  ! grep -q 'umask\|symbolic link in' */$page.txt || { echo "$page.txt has Linux rules"; exit 1; }
done
grep -qF 'for %f in (*.txt) do vornak "%f"' */vornak.txt || { echo "vornak.txt shows no for loop"; exit 1; }
bash "$here/../common/check_file_id.sh" FILE_ID.DIZ "$version"
for program in */vornak.exe */quiben.exe; do
  # The version resource's strings are UTF-16; strings -el reads them.
  resource=$(strings -el "$program")
  for value in "$version" "$makers" "$(basename "$program")"; do
    grep -qxF "$value" <<<"$resource" || { echo "$program: no \"$value\" in its version resource"; exit 1; }
  done
  header=$(x86_64-w64-mingw32-objdump -p "$program")
  for field in OSystem Subsystem; do
    found=$(sed -n "s/^Major${field}Version\s*//p;s/^Minor${field}Version\s*//p" <<<"$header" |
      paste -sd .)
    [ "$found" = "$minimum" ] ||
      { echo "$program: its header's ${field}Version is $found, not $minimum"; exit 1; }
  done
  # The manifest is a resource of type 24 (RT_MANIFEST), its text in the file as it is: long
  # paths, and the Windows versions from Vista (6.0) to 10 and 11.
  grep -q 'Entry: ID: 0x000018,' <<<"$header" || { echo "$program: no manifest resource"; exit 1; }
  for declared in '<longPathAware [^>]*>true</longPathAware>' \
    '<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>' \
    '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'; do
    grep -qa "$declared" "$program" || { echo "$program: its manifest lacks $declared"; exit 1; }
  done
done
echo "ZIP complete; both programs load only the system's DLLs and carry their version and" \
  "manifest; the documents are printable ASCII in CR LF lines of at most 80 columns"

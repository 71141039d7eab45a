#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check_dos_zip.sh DOS-BUILD-DIR: the DOS ZIP holds both programs, README.TXT and LICENSE.TXT at
# its top, every name 8.3 in capitals, and the two texts with CR LF at every line end.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
zip=$(ls "$scratch"/*.zip)
listing=$(cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' LICENSE.TXT QUIBEN.COM README.TXT VORNAK.COM)
if [ "$listing" != "$expected" ]; then
  echo "the ZIP holds:"; echo "$listing"; echo "expected:"; echo "$expected"
  exit 1
fi
mkdir "$scratch/unpacked" && cd "$scratch/unpacked" && cmake -E tar xf "$zip"
for text in README.TXT LICENSE.TXT; do
  # Every LF behind a CR, and no CR anywhere else.
  if [ "$(tr -cd '\n' <"$text" | wc -c)" != "$(grep -c $'\r$' "$text")" ] ||
    [ "$(tr -cd '\r' <"$text" | wc -c)" != "$(tr -cd '\n' <"$text" | wc -c)" ]; then
    echo "$text does not end every line with CR LF"
    exit 1
  fi
done
for program in VORNAK.COM QUIBEN.COM; do
  size=$(stat -c %s "$program")
  if [ "$size" -ge 65280 ]; then
    echo "$program of $size bytes does not fit a .COM image"
    exit 1
  fi
done
echo "DOS ZIP complete: both programs, README.TXT and LICENSE.TXT, with CR LF"

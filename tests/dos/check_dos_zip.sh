#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# check_dos_zip.sh DOS-BUILD-DIR SOURCE-DIR VERSION DOCUMENT...: the DOS ZIP is what a DOS user
# and a DOS package tool can read:
# - it is VORNAK.ZIP and holds BIN\VORNAK.COM, BIN\QUIBEN.COM, the DOCUMENTs in DOC\VORNAK\,
#   APPINFO\VORNAK.LSM and FILE_ID.DIZ, and nothing else, every name 8.3 in capitals;
# - every text is printable 7-bit ASCII with CR LF at every line end and at most 79 columns
#   (a line of 80 leaves an empty row behind it on DOS's screen);
# - the LSM is a Begin3 ... End entry with every field a package tool reads, its version the
#   project's and its date that of the change log's newest entry;
# - the manual pages' texts describe the DOS programs, with their batch-file loop;
# - FILE_ID.DIZ keeps the rule of tests/common/check_file_id.sh;
# - the memory each program needs, as README.TXT, README.md and the manual pages (their sources
#   and their DOS texts) state it in whole KB, is what the build measured
#   (DOS-BUILD-DIR/NAME.COM.figures).
set -euo pipefail
build=$1 source_dir=$2 version=$3
shift 3
documents=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
made=$(ls "$scratch/out" | grep -v '^_CPack_Packages$' || true)
[ "$made" = VORNAK.ZIP ] || fail "cpack made $made, not VORNAK.ZIP"
zip=$scratch/out/VORNAK.ZIP

listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort || true)
expected=$(printf '%s\n' BIN/VORNAK.COM BIN/QUIBEN.COM APPINFO/VORNAK.LSM FILE_ID.DIZ \
  "${documents[@]/#/DOC/VORNAK/}" | sort)
[ "$listing" = "$expected" ] || fail "the ZIP holds:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
name83='[A-Z0-9_$~!#%&-]{1,8}(\.[A-Z0-9_$~!#%&-]{1,3})?'
long=$(grep -vxE "($name83/)*$name83" <<<"$listing" || true)
[ -z "$long" ] || fail "names that are not 8.3 in capitals: $long"

mkdir "$scratch/unpacked" && cd "$scratch/unpacked" && cmake -E tar xf "$zip"
for program in VORNAK.COM QUIBEN.COM; do
  cmp -s "BIN/$program" "$build/$program" || fail "BIN/$program is not the build's $program"
  size=$(stat -c %s "BIN/$program")
  [ "$size" -lt 65280 ] || fail "$program of $size bytes does not fit a .COM image"
done

for text in APPINFO/VORNAK.LSM "${documents[@]/#/DOC/VORNAK/}"; do
  stray=$(tr -d '\r\n\040-\176' <"$text" | od -An -tx1 | tr -d ' \n')
  [ -z "$stray" ] || fail "$text holds bytes other than printable 7-bit ASCII and CR LF: $stray"
  # As many CRs as LFs, each LF behind a CR, and a line end at the end.
  line_ends=$(tr -cd '\n' <"$text" | wc -c)
  [ "$line_ends" -gt 0 ] && [ "$(tr -cd '\r' <"$text" | wc -c)" = "$line_ends" ] &&
    [ "$(grep -c $'\r$' "$text")" = "$line_ends" ] &&
    [ "$(tail -c 1 "$text" | od -An -tx1 | tr -d ' ')" = 0a ] ||
    fail "$text has lines that do not end in CR LF"
  wide=$(tr -d '\r' <"$text" | awk 'length > 79 { printf "line %d: %d columns; ", NR, length }')
  [ -z "$wide" ] || fail "$text is wider than 79 columns: $wide"
  left=$(grep -oE '@[A-Z_]+@' "$text" || true)
  [ -z "$left" ] || fail "$text keeps placeholders: $left"
done

# The pages are the DOS ones: ERRORLEVEL and the FOR loop of a batch file and of the prompt,
# none of the rules of Linux (owners, links, UTF-8 names) or of Windows (%ERRORLEVEL%).
for page in VORNAK QUIBEN; do
  text=DOC/VORNAK/$page.TXT
  grep -q 'IF ERRORLEVEL' "$text" || fail "$text names no IF ERRORLEVEL"
  other=$(grep -nE 'umask|symbolic link|UTF-8|%ERRORLEVEL%' "$text" || true)
  [ -z "$other" ] || fail "$text describes another host's programs: $other"
done
for loop in 'FOR %F IN (*.TXT) DO VORNAK %F' 'FOR %%F IN (*.TXT) DO VORNAK %%F'; do
  grep -qF "$loop" DOC/VORNAK/VORNAK.TXT || fail "DOC/VORNAK/VORNAK.TXT does not show $loop"
done

# The LSM, as DOS package tools read it.
lsm=$(tr -d '\r' <APPINFO/VORNAK.LSM)
[ "$(head -n 1 <<<"$lsm")" = Begin3 ] && [ "$(tail -n 1 <<<"$lsm")" = End ] ||
  fail "APPINFO/VORNAK.LSM is not one Begin3 ... End entry"
field() { sed -n "s/^$1: *//p" <<<"$lsm"; }
for name in Title Version Entered-date Description Keywords Author Maintained-by Primary-site \
  Platforms Copying-policy; do
  [ "$(grep -c "^$name: *[^ ]" <<<"$lsm")" = 1 ] || fail "the LSM has no single $name field"
done
newest=$(grep -m1 '^## ' "$source_dir/CHANGELOG.md")
[[ $newest =~ ^##\ ([^ ]+)\ -\ ([0-9]{4}-[0-9]{2}-[0-9]{2})$ ]] ||
  fail "CHANGELOG.md's newest heading is not \"## VERSION - YYYY-MM-DD\": $newest"
[ "${BASH_REMATCH[1]}" = "$version" ] || fail "CHANGELOG.md starts at ${BASH_REMATCH[1]}, not $version"
[ "$(field Version)" = "$version" ] || fail "the LSM's Version is $(field Version), not $version"
[ "$(field Entered-date)" = "${BASH_REMATCH[2]}" ] ||
  fail "the LSM's Entered-date is $(field Entered-date), the change log's newest entry ${BASH_REMATCH[2]}"

bash "$source_dir/tests/common/check_file_id.sh" FILE_ID.DIZ "$version" ||
  fail "FILE_ID.DIZ breaks the rule"

# "NAME.COM needs N KB" wherever a document states a program's memory; lines are joined first,
# since a filled text may break the phrase at any blank.
for program in VORNAK QUIBEN; do
  read -r _ memory _ <"$build/$program.COM.figures"
  need=$(((memory + 1023) / 1024))
  page=$source_dir/man/${program,,}.1
  for document in DOC/VORNAK/README.TXT "DOC/VORNAK/$program.TXT" "$source_dir/README.md" \
    "$page"; do
    stated=$(tr -s '\r\n ' '   ' <"$document" | grep -oE "$program\\.COM needs [0-9]+ KB" |
      sort -u || true)
    [ "$stated" = "$program.COM needs $need KB" ] ||
      fail "$document states '${stated:-nothing}' where $program.COM needs $need KB"
  done
done
echo "VORNAK.ZIP complete: ${listing//$'\n'/, }; VORNAK.COM and QUIBEN.COM need" \
  "$(cut -d' ' -f2 "$build/VORNAK.COM.figures") and $(cut -d' ' -f2 "$build/QUIBEN.COM.figures") bytes"

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks what the project ships, as a packager and a user meet it:
# - the manual pages render without warnings and break no word after punctuation;
# - cmake --install puts every file in its place under a prefix, and the install manifest
#   removes them again;
# - the Debian package, made from a dynamically linked build: its control fields and Depends,
#   the files Debian expects in the form it expects them, lintian (no error, no warning), an
#   install into a scratch dpkg root, the installed programs, man and apropos finding the
#   installed pages, and a clean removal;
# - the release archive, made from the statically linked release build: its files in one folder,
#   static, stripped programs that run from the unpacked tree, and its FILE_ID.DIZ beside the
#   folder, at the top, where a bulletin board's upload processor looks for it;
# - each archive refusing the other kind of build.
#
# Both builds are made from the sources into the scratch directory, so that every run checks
# both archives, and nothing is written into the build tree the test runs from (cmake --install
# and cpack rewrite the install_manifest.txt of the tree they install from).
#
# Arguments: source dir, build dir (its generator and compiler are used), package name, version,
# cmake, cpack.
# Exit status 77 (a skip for ctest) when a tool it needs is missing; also, once every other check
# has passed, when a part could not run here (lintian not installed, dpkg refusing a user who is
# not root), with the reason.
set -euo pipefail

source_dir=$1 build_dir=$2 package=$3 version=$4 cmake=$5 cpack=$6
programs=(vornak quiben)
skipped=()

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

missing=()
for tool in groff man mandb apropos dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file \
  readelf gzip tar awk; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "SKIP: missing ${missing[*]} (Debian packages groff-base, man-db, dpkg-dev, file, binutils)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# lintian leaves files in its temporary directory; so does any tool here, in the scratch one.
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
export LC_ALL=C.UTF-8

# --- The manual pages -------------------------------------------------------------------------

for page in "${programs[@]}"; do
  warnings=$(groff -man -ww -z "$source_dir/man/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
  # A hyphenation point inside a literal such as (@@BEGIN_FILE_ID.DIZ) lets a line end in "(‐".
  for width in $(seq 60 100); do
    broken=$(MANWIDTH=$width man -l "$source_dir/man/$page.1" 2>/dev/null | grep -P '[^\p{L}]‐$' || true)
    [ -z "$broken" ] || fail "$page.1 at $width columns breaks a word after punctuation: $broken"
  done
done

# The change log's newest entry is the version the build carries.
newest=$(grep -m1 -oP '^## \K[0-9][^ ]*' "$source_dir/CHANGELOG.md")
[ "$newest" = "$version" ] || fail "CHANGELOG.md starts at $newest, the project is $version"

# --- The two builds ---------------------------------------------------------------------------

cache=$build_dir/CMakeCache.txt
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
build() { # name, build type
  "$cmake" -S "$source_dir" -B "$scratch/$1" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE="$2" -DTOOLS_BUILD_TESTS=OFF >"$scratch/$1.log" 2>&1 &&
    "$cmake" --build "$scratch/$1" >>"$scratch/$1.log" 2>&1 ||
    { cat "$scratch/$1.log" >&2; fail "the $2 build failed"; }
}
build static Release
build dynamic RelWithDebInfo
# The package takes its Maintainer and Description from debian/control.
maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")

# Each archive takes only its own kind of build, and says which one it wants.
for refused in "DEB static statically" "TGZ dynamic dynamically"; do
  read -r generator_name tree linked <<<"$refused"
  if "$cpack" -G "$generator_name" --config "$scratch/$tree/CPackConfig.cmake" \
    -B "$scratch/refused-$tree" >"$scratch/refused.log" 2>&1; then
    fail "cpack -G $generator_name accepted the $tree build"
  fi
  grep -q "this build links vornak $linked" "$scratch/refused.log" ||
    fail "cpack -G $generator_name refused the $tree build without saying why: $(cat "$scratch/refused.log")"
  # The refusal comes before CPack installs anything, so no complaint about staging follows it.
  ! grep -q "Install project\|Problem compressing" "$scratch/refused.log" ||
    fail "cpack -G $generator_name staged the $tree build before refusing it: $(cat "$scratch/refused.log")"
done

# Section names of an ELF file, one per line.
sections() { readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p'; }
check_stripped() {
  local names
  names=$(sections "$1")
  ! grep -qx '\.symtab' <<<"$names" || fail "$1 is not stripped"
  ! grep -qx '\.comment' <<<"$names" || fail "$1 keeps its .comment section"
}

# Both programs do their job once from bin directory $1.
check_programs_run() {
  local work
  work=$(mktemp -d "$scratch/work.XXXXXX")
  printf 'one\ntwo\n' >"$work/notes.txt"
  (cd "$work" && "$1/vornak" notes.txt) || fail "$1/vornak ended with $?"
  [ "$(od -An -c "$work/notes.txt" | tr -s ' ')" = " o n e \r \n t w o \r \n" ] ||
    fail "$1/vornak did not convert: $(od -An -c "$work/notes.txt")"
  printf 'intro\n@BEGIN_FILE_ID.DIZ\nA tool\n@END\n' >"$work/upload.txt"
  (cd "$work" && "$1/quiben" upload.txt) || fail "$1/quiben ended with $?"
  [ "$(od -An -c "$work/FILE_ID.DIZ" | tr -s ' ')" = " \r \n A t o o l \r \n" ] ||
    fail "$1/quiben wrote: $(od -An -c "$work/FILE_ID.DIZ" 2>&1)"
}

# --- cmake --install --------------------------------------------------------------------------

prefix=$scratch/prefix
"$cmake" --install "$scratch/static" --prefix "$prefix" >/dev/null
installed_files=$(cd "$prefix" && find . -type f | sort)
expected=$(printf '%s\n' ./bin/quiben ./bin/vornak ./share/man/man1/quiben.1 \
  ./share/man/man1/vornak.1 "./share/doc/$package/"{CHANGELOG.md,LICENSE,README.md} | sort)
[ "$installed_files" = "$expected" ] || fail "cmake --install wrote: $installed_files"
check_programs_run "$prefix/bin"
xargs rm <"$scratch/static/install_manifest.txt"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "removing the files of install_manifest.txt left: $left"

# --- The Debian package -----------------------------------------------------------------------

"$cpack" -G DEB --config "$scratch/dynamic/CPackConfig.cmake" -B "$scratch/deb" \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/deb/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "${package}_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
[ -z "$(field Built-Using)" ] || fail "a dynamically linked package has Built-Using"
description=$(awk '/^Description: / { on = 1 } on && /^[^ ]/ && !/^Description: / { exit } on' \
  "$source_dir/debian/control")
[ "Description: $(field Description)" = "$description" ] ||
  fail "the Description is '$(field Description)', debian/control's '$description'"
depends=$(field Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
[ -n "$depends" ] || fail "the programs link shared libraries, but the package has no Depends"

# Depends names the package of every library the programs link, and this machine satisfies it.
for program in "${programs[@]}"; do
  binary=$scratch/dynamic/$([ "$program" = vornak ] && echo converter || echo extractor)/$program
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$binary" | awk -v so="$soname" '$1 == so { print $3 }')
    owner=
    for candidate in "$path" "/usr$path" "${path#/usr}" "$(readlink -f "$path")"; do
      owners=$(dpkg-query -S "$candidate" 2>/dev/null) || continue
      owner=$(sed -n '1s/:.*//p' <<<"$owners")
      [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "no package owns $soname ($path)"
    grep -Fqx "$owner" <<<"$depended" || fail "Depends '$depends' lacks $owner ($soname)"
  done
done
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  name=$(awk '{ print $1 }' <<<"$clause")
  installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || fail "Depends names $name, not installed"
  if [[ $clause =~ \(([<>=]+)\ *([^\)]+)\) ]]; then
    relation=${BASH_REMATCH[1]} wanted=${BASH_REMATCH[2]}
    case $relation in
      '>=') op=ge ;; '<=') op=le ;; '>>') op=gt ;; '<<') op=lt ;; '=') op=eq ;;
      *) fail "unknown relation $relation in Depends" ;;
    esac
    dpkg --compare-versions "$installed" "$op" "$wanted" ||
      fail "Depends wants $name $relation $wanted, this machine has $installed"
  fi
done

# The files, in the form Debian wants them.
doc=usr/share/doc/$package
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(printf './%s\n' usr/bin/quiben usr/bin/vornak usr/share/man/man1/quiben.1.gz \
  usr/share/man/man1/vornak.1.gz "$doc/"{README.md,changelog.gz,copyright} | sort)
[ "$contents" = "$expected" ] || fail "the package holds: $contents"
unpacked=$scratch/deb-files
dpkg-deb -x "$deb" "$unpacked"
for program in "${programs[@]}"; do
  check_stripped "$unpacked/usr/bin/$program"
done
# gzip -9n: no name and no time stamp in the header (flag bit 3, bytes 4 to 7).
for gz in "$unpacked"/usr/share/man/man1/*.gz "$unpacked/$doc/changelog.gz"; do
  read -r flags time <<<"$(od -An -tu1 -j3 -N5 "$gz" | awk '{ print $1, $2 + $3 + $4 + $5 }')"
  [ $((flags & 8)) -eq 0 ] && [ "$time" -eq 0 ] || fail "$gz holds a name or a time stamp"
done
for page in "${programs[@]}"; do
  zcmp "$unpacked/usr/share/man/man1/$page.1.gz" "$source_dir/man/$page.1" ||
    fail "the package's $page.1.gz is not man/$page.1"
done
# The change log is one Debian entry per version of CHANGELOG.md, newest first.
zcat "$unpacked/$doc/changelog.gz" >"$scratch/changelog"
entries=$(dpkg-parsechangelog -l "$scratch/changelog" --format rfc822 --all -S Version 2>&1) ||
  fail "dpkg-parsechangelog rejects the package's changelog: $entries"
entries=$(grep -v '^$' <<<"$entries")
headings=$(grep -oP '^## \K[^ ]+' "$source_dir/CHANGELOG.md")
[ "$entries" = "$headings" ] ||
  fail "the changelog has the versions '$entries', CHANGELOG.md has: $headings"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer)" = "$maintainer" ] ||
  fail "the changelog's newest entry is not signed by $maintainer"
# The copyright file is in the machine-readable format and carries LICENSE's terms word for word.
copyright=$unpacked/$doc/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in copyright-format 1.0"
terms=$(sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //')
[ "$terms" = "$(sed -n '/^Redistribution/,$p' "$source_dir/LICENSE")" ] ||
  fail "the copyright file's licence text differs from LICENSE"

if command -v lintian >/dev/null; then
  set +e
  tags=$(lintian -I -E --pedantic --no-tag-display-limit "$deb" 2>"$scratch/lintian.err")
  status=$?
  set -e
  if grep -q '^[EW]: ' <<<"$tags"; then
    fail "lintian reports errors or warnings:"$'\n'"$tags"
  fi
  [ "$status" -eq 0 ] || fail "lintian ended with $status: $(cat "$scratch/lintian.err")"
  lintian_note=${tags:-no tags}
else
  skipped+=("lintian is not installed (Debian package lintian), so the package was not linted")
  lintian_note="not run"
fi

# Installed into a scratch dpkg root (the libraries it depends on live outside that root).
# --force-not-root lets a user who is not root install into a root of their own; a dpkg that
# still refuses such a user makes this part a skip. dpkg insists on finding ldconfig and
# start-stop-daemon, which live in the sbin directories that a user's PATH often lacks.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() {
  PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin \
    dpkg --root="$root" --log="$scratch/dpkg-actions.log" --force-not-root "$@"
}
if ! dpkg_root --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  if [ "$(id -u)" -ne 0 ] && grep -q 'superuser' "$scratch/dpkg.log"; then
    skipped+=("dpkg -i needs root here ($(grep -m1 superuser "$scratch/dpkg.log")), so the install, the installed programs and pages and the removal were not checked")
  else
    cat "$scratch/dpkg.log" >&2
    fail "dpkg -i into the scratch root failed"
  fi
else
  [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' "$package")" = \
    "install ok installed $version" ] || fail "dpkg does not list $package $version as installed"
  check_programs_run "$root/usr/bin"

  # man finds the installed pages and renders them without warnings; apropos finds them by
  # what a user would look for.
  manpath=$root/usr/share/man
  for page in "${programs[@]}"; do
    found=$(man -M "$manpath" -w "$page") || fail "man -w does not find $page"
    [ "$found" = "$manpath/man1/$page.1.gz" ] || fail "man -w $page gives $found"
    rendered=$(MANWIDTH=80 man --warnings -l "$found" 2>"$scratch/man.err") ||
      fail "man -l $found failed"
    [ ! -s "$scratch/man.err" ] || fail "man -l $page warns: $(cat "$scratch/man.err")"
    grep -q "^NAME" <<<"$rendered" && grep -Eq "$page +- " <<<"$rendered" ||
      fail "man -l $page renders no NAME section"
  done
  mandb -q "$manpath" >/dev/null 2>&1 || fail "mandb cannot index the installed pages"
  for search in "dos vornak" "windows vornak" "line vornak" "FILE_ID.DIZ quiben"; do
    read -r word page <<<"$search"
    results=$(apropos -M "$manpath" "$word" 2>&1 || true)
    grep -q "^$page (1)" <<<"$results" || fail "apropos $word does not find $page: $results"
  done
  rm -rf "$manpath/index.db" "$manpath/cat1"

  # Removal leaves no file of the package behind.
  dpkg_root -r "$package" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg -r failed"; }
  left=$(find "$root" -path "$root/var" -prune -o -type f -print)
  [ -z "$left" ] || fail "dpkg -r left files: $left"
  status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" 2>/dev/null || true)
  case $status in "" | "deinstall ok config-files" | "unknown ok not-installed") ;;
    *) fail "after dpkg -r the package is '$status'" ;;
  esac
fi

# --- The release archive ----------------------------------------------------------------------

"$cpack" -G TGZ --config "$scratch/static/CPackConfig.cmake" -B "$scratch/tgz" \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G TGZ failed"; }
top=$package-$version-linux-$(uname -m)
archive=$scratch/tgz/$top.tar.gz
[ -f "$archive" ] || fail "cpack -G TGZ made no $top.tar.gz: $(ls "$scratch/tgz")"
contents=$(tar -tzf "$archive" | grep -v '/$' | sort)
expected=$( (printf "$top/%s\n" bin/quiben bin/vornak share/man/man1/quiben.1 \
  share/man/man1/vornak.1 "share/doc/$package/"{CHANGELOG.md,LICENSE,README.md}
  echo FILE_ID.DIZ) | sort)
[ "$contents" = "$expected" ] || fail "the release archive holds: $contents"
# Whoever unpacks it, as root too, gets files that every user may read, whatever the umask of
# the cpack run was.
locked=$(tar -tvzf "$archive" | awk '$1 !~ /^(d......r-x|-......r-.)$/')
[ -z "$locked" ] || fail "the release archive holds entries that others may not read: $locked"
mkdir "$scratch/release"
tar -xzf "$archive" -C "$scratch/release"
unpacked=$scratch/release/$top
for program in "${programs[@]}"; do
  binary=$unpacked/bin/$program
  ! readelf -lW "$binary" | grep -q 'INTERP' || fail "the release archive's $program needs a loader"
  ! readelf -d "$binary" | grep -q '(NEEDED)' || fail "the release archive's $program links libraries"
  check_stripped "$binary"
  cmp -s "$unpacked/share/man/man1/$program.1" "$source_dir/man/$program.1" ||
    fail "the release archive's $program.1 is not man/$program.1"
done
for file in README.md CHANGELOG.md LICENSE; do
  cmp -s "$unpacked/share/doc/$package/$file" "$source_dir/$file" ||
    fail "the release archive's $file is not the checkout's"
done
check_programs_run "$unpacked/bin"
bash "$source_dir/tests/common/check_file_id.sh" "$scratch/release/FILE_ID.DIZ" "$version" ||
  fail "the release archive's FILE_ID.DIZ breaks the rule"

summary="$(basename "$deb") (Depends: $depends; lintian: ${lintian_note//$'\n'/, }) and $top.tar.gz"
if [ "${#skipped[@]}" -gt 0 ]; then
  echo "packaging: checked $summary, but:"
  printf 'SKIP: %s\n' "${skipped[@]}"
  exit 77
fi
echo "packaging: $summary"

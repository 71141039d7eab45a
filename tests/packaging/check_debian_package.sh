#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# bash tests/packaging/check_debian_package.sh: the source package in debian/, built, linted and
# tested as a distribution does it.
# - dpkg-buildpackage -us -uc builds the source and binary packages from the files git tracks,
#   copied into a scratch directory, since it writes its products beside the source tree. Its
#   dh_auto_test runs the suite without the packaging tests.
# - Every compiler and linker flag of the build comes from dpkg-buildflags, none from
#   cmake/Hardening.cmake; the programs are dynamically linked, hardened and stripped.
# - The binary package's fields and files; lintian -I -E --pedantic on the .changes gives no
#   error and no warning.
# - debian/tests/installed-tools runs against the package unpacked into a scratch root
#   (dpkg-deb -x), and, on a machine that says it is disposable, also under autopkgtest with the
#   null runner, which installs the package on the machine; the package is purged afterwards.
#
# The machine says it is disposable with TOOLS_DISPOSABLE_MACHINE=yes, which .ci/run sets on CI
# (see there); the autopkgtest run then needs root. Anywhere else nothing is installed, and no
# file outside the scratch directory changes.
#
# Exit status 77 when a tool or a build dependency is missing, or the checkout is not a git work
# tree, with the reason; 1 on a failed check.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
programs=(vornak quiben)
start=$SECONDS

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

missing=()
for tool in git dpkg-buildpackage dpkg-checkbuilddeps dpkg-parsechangelog dpkg-buildflags \
  dpkg-deb dh lintian readelf; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ "${#missing[@]}" -eq 0 ] ||
  skip "missing ${missing[*]} (bash .ci/install-packages build test debian installs them)"
unmet=$(cd "$source_dir" && dpkg-checkbuilddeps 2>&1) ||
  skip "the build dependencies are not all installed: ${unmet#*: }"
why=$(git -C "$source_dir" rev-parse --is-inside-work-tree 2>&1) ||
  skip "git reads no work tree at $source_dir, whose tracked files make the source package:" \
    "$(head -n 1 <<<"$why")"

disposable=no
if [ "${TOOLS_DISPOSABLE_MACHINE:-}" = yes ]; then
  [ "$(id -u)" -eq 0 ] || fail "TOOLS_DISPOSABLE_MACHINE=yes, but autopkgtest's null runner needs root"
  command -v autopkgtest >/dev/null || fail "TOOLS_DISPOSABLE_MACHINE=yes, but autopkgtest is missing"
  disposable=yes
fi

package=$(sed -n 's/^Source: //p' "$source_dir/debian/control")
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
project_version=$(sed -n 's/^project([^ ]* VERSION \([^ ]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$version" = "$project_version" ] ||
  fail "debian/changelog's version is $version, project() in CMakeLists.txt says $project_version"

scratch=$(mktemp -d)
# Run as root, the suite's denial cases run the programs as the user nobody, in scratch
# directories of their own below this one: it must let others pass, though not list it.
chmod 0711 "$scratch"
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    dpkg --purge "$package" >"$scratch/purge.log" 2>&1 || {
      cat "$scratch/purge.log" >&2
      echo "FAIL: dpkg --purge $package after autopkgtest failed" >&2
    }
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# Every tool here, the package build's tests too, keeps its temporary files in the scratch one.
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
export LC_ALL=C.UTF-8
# The package as it is built by default: every test run, no build profile.
unset DEB_BUILD_OPTIONS DEB_BUILD_PROFILES

# --- The source tree and the build ------------------------------------------------------------

# What a clone of the checkout would hold, with the work tree's own edits: the tracked files that
# are there.
tree=$scratch/src/$package-$version
mkdir -p "$tree"
(
  cd "$source_dir"
  git ls-files -z | while IFS= read -r -d '' file; do
    [ ! -e "$file" ] && [ ! -L "$file" ] || printf '%s\0' "$file"
  done | tar --null --no-recursion -T - -cf -
) | tar -xf - -C "$tree"

log=$scratch/build.log
build_start=$SECONDS
if ! (cd "$tree" && dpkg-buildpackage -us -uc -Jauto) >"$log" 2>&1; then
  tail -n 80 "$log" >&2
  fail "dpkg-buildpackage -us -uc failed (the last 80 lines of its output above)"
fi
build_time=$((SECONDS - build_start))

products=$scratch/src
arch=$(dpkg --print-architecture)
changes=$products/${package}_${version}_$arch.changes
deb=$products/${package}_${version}_$arch.deb
for product in "$changes" "$deb" "$products/${package}_$version.dsc" \
  "$products/${package}_$version.tar.xz"; do
  [ -f "$product" ] || fail "dpkg-buildpackage made no $(basename "$product"): $(ls "$products")"
done

# dh_auto_test ran the suite, and the packaging tests were not part of it.
tests_line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$log" || true)
[[ $tests_line =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ ([1-9][0-9]*)$ ]] ||
  fail "dh_auto_test ran no tests, or not all passed: '$tests_line'"
unit_tests=${BASH_REMATCH[1]}
! grep -Eq 'Start +[0-9]+: (packaging|debian_source)$' "$log" ||
  fail "dh_auto_test ran a packaging test"

# The flags: dpkg-buildflags' own, for debian/rules' hardening=+all, and RelWithDebInfo's
# -DNDEBUG behind them; nothing of cmake/Hardening.cmake (its -U_FORTIFY_SOURCE, its one-word -z
# option). debhelper hands CMake CPPFLAGS at the end of CXXFLAGS.
buildflags() { (cd "$tree" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
compile_flags="$(buildflags CXXFLAGS) $(buildflags CPPFLAGS) -DNDEBUG "
link_flags="$(buildflags LDFLAGS) "
compile_line=$(grep -m1 -F -- '-o converter/CMakeFiles/vornak.dir/vornak.cpp.o -c ' "$log") ||
  fail "the build log shows no compile command of converter/vornak.cpp"
link_line=$(grep -m1 -F -- '-o converter/vornak ' "$log") ||
  fail "the build log shows no link command of converter/vornak"
[[ $compile_line == *"$compile_flags"* ]] ||
  fail "vornak.cpp was not compiled with dpkg-buildflags' '$compile_flags': $compile_line"
[[ $link_line == *"$link_flags"* ]] ||
  fail "vornak was not linked with dpkg-buildflags' '$link_flags': $link_line"
for flag in -U_FORTIFY_SOURCE -Wl,-z,relro,-z,now; do
  ! grep -qF -- "$flag" "$log" || fail "the build used cmake/Hardening.cmake's $flag"
done
[ "$(grep -o -- ' -O[0-9s]' <<<"$compile_line" | wc -l)" -eq 1 ] ||
  fail "vornak.cpp was compiled with more than one optimisation level: $compile_line"

# --- The binary package -----------------------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
grep -q '\blibc6\b' <<<"$depends" || fail "Depends '$depends' lacks the C library"
[ -z "$(field Built-Using)" ] || fail "a dynamically linked package has Built-Using"

doc=usr/share/doc/$package
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(printf './%s\n' usr/bin/quiben usr/bin/vornak usr/share/man/man1/quiben.1.gz \
  usr/share/man/man1/vornak.1.gz "$doc/"{README.md.gz,changelog.gz,copyright} | sort)
[ "$contents" = "$expected" ] || fail "the package holds: $contents"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  binary=$root/usr/bin/$program
  readelf -d "$binary" | grep -q '(NEEDED)' || fail "$program is not dynamically linked"
  readelf -d "$binary" | grep -Eq '\(FLAGS\).*BIND_NOW' || fail "$program is not bound at start-up"
  readelf -d "$binary" | grep -Eq '\(FLAGS_1\).*PIE' || fail "$program is not position-independent"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -W --dyn-syms "$binary" | grep -q '__stack_chk_fail' || fail "$program has no stack guard"
  sections=$(readelf -SW "$binary")
  ! grep -Eq ' \.(symtab|comment) ' <<<"$sections" || fail "$program is not stripped"
done
cmp -s <(zcat "$root/$doc/changelog.gz") "$source_dir/debian/changelog" ||
  fail "the package's changelog.gz is not debian/changelog"
cmp -s "$root/$doc/copyright" "$source_dir/debian/copyright" ||
  fail "the package's copyright is not debian/copyright"

set +e
tags=$(lintian -I -E --pedantic --tag-display-limit 0 "$changes" 2>"$scratch/lintian.err")
status=$?
set -e
! grep -q '^[EW]: ' <<<"$tags" || fail "lintian reports errors or warnings:"$'\n'"$tags"
[ "$status" -eq 0 ] || fail "lintian ended with $status: $(cat "$scratch/lintian.err")"

# --- The installed tools ----------------------------------------------------------------------

TOOLS_BIN_DIR=$root/usr/bin bash "$tree/debian/tests/installed-tools" >"$scratch/unpacked.log" 2>&1 ||
  { cat "$scratch/unpacked.log" >&2; fail "debian/tests/installed-tools failed on the unpacked package"; }
ran="installed-tools on the unpacked package"

if [ "$disposable" = yes ]; then
  installed=yes
  if ! autopkgtest --output-dir "$scratch/autopkgtest" "$changes" -- null \
    >"$scratch/autopkgtest.log" 2>&1; then
    cat "$scratch/autopkgtest.log" >&2
    fail "autopkgtest with the null runner failed"
  fi
  grep -Eq '^installed-tools +PASS$' "$scratch/autopkgtest/summary" ||
    fail "autopkgtest did not pass installed-tools: $(cat "$scratch/autopkgtest/summary")"
  ran="$ran, and under autopkgtest (null runner, installed, then purged)"
fi

echo "debian: $(basename "$changes") built in $build_time s ($unit_tests tests under dh_auto_test)," \
  "Depends: $depends; lintian -I -E --pedantic: ${tags:-no tags}" | sed ':a; N; s/\n/, /; ta'
echo "debian: $ran passed, as $(id -un); $((SECONDS - start)) s in all"

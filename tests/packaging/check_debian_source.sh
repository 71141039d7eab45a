#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the committed files of debian/ that repeat what the checkout says elsewhere:
# - debian/changelog is CHANGELOG.md in Debian's form, as cmake/debian_changelog.awk writes it
#   (the CPack package's changelog comes from the same script), signed by debian/control's
#   Maintainer: one entry per version, each version's text and date;
# - debian/copyright is LICENSE in the machine-readable form (cmake/debian_copyright.awk), and
#   its licence is the one that every SPDX-License-Identifier line in the checkout names;
# - debian/control names the project's package.
# Each failure says the command that writes the file anew.
#
# Arguments: source dir, package name. Exit status 77 (a skip for ctest) where the checkout is
# not a git work tree, whose files the SPDX lines are read from.
set -euo pipefail

source_dir=$1 package=$2
cd "$source_dir"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for field in Source Package; do
  named=$(sed -n "s/^$field: //p" debian/control)
  [ "$named" = "$package" ] || fail "debian/control's $field is '$named', the project is $package"
done

maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
[ -n "$maintainer" ] || fail "debian/control has no Maintainer"
changelog_command="awk -v package=$package -v maintainer=\"\$(sed -n 's/^Maintainer: //p' debian/control)\" -f cmake/markdown_text.awk -f cmake/debian_changelog.awk CHANGELOG.md >debian/changelog"
expected=$(awk -v package="$package" -v maintainer="$maintainer" -f cmake/markdown_text.awk \
  -f cmake/debian_changelog.awk CHANGELOG.md) || fail "cmake/debian_changelog.awk cannot read CHANGELOG.md"
if ! differences=$(diff -u debian/changelog - <<<"$expected"); then
  fail "debian/changelog is not CHANGELOG.md signed by debian/control's Maintainer;" \
    "write it anew with"$'\n'"    $changelog_command"$'\n'"$differences"
fi

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: $source_dir is not a git work tree, so the licence of its files was not checked"
  exit 77
fi
# Every licence the files name, one per line (git grep reads the files git tracks).
spdx=$(git grep -hoIE 'SPDX-License-Identifier: [A-Za-z0-9.+-]+' -- . | sed 's/.*: //' | sort -u)
license=$(sed -n 's/^License: //p' debian/copyright)
[ "$(wc -l <<<"$spdx")" -eq 1 ] ||
  fail "the files name more than one licence (${spdx//$'\n'/, }); debian/copyright needs a Files" \
    "paragraph for each"
# Debian's short names are compared without regard to case (BSD-2-clause is SPDX's BSD-2-Clause).
[ "${license,,}" = "${spdx,,}" ] ||
  fail "debian/copyright's licence is '$license', the files' SPDX lines name $spdx"
expected=$(awk -v package="$package" -v license="$license" -f cmake/debian_copyright.awk LICENSE) ||
  fail "cmake/debian_copyright.awk cannot read LICENSE"
if ! differences=$(diff -u debian/copyright - <<<"$expected"); then
  fail "debian/copyright is not LICENSE; write it anew with"$'\n'"    awk -v package=$package" \
    "-v license=$license -f cmake/debian_copyright.awk LICENSE >debian/copyright"$'\n'"$differences"
fi

echo "debian_source: debian/changelog matches CHANGELOG.md (entries: $(grep -c '^## ' CHANGELOG.md))," \
  "debian/copyright LICENSE and the SPDX lines ($license)"

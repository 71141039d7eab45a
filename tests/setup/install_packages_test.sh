#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# install_packages_test.sh INSTALL-PACKAGES: the installer, run on a package list of its own,
# with stand-ins for id (who runs it), sudo (working, refusing or missing) and apt-get (which
# records its calls and installs nothing). PATH holds only the stand-ins and the tools the
# installer uses, so the machine's own sudo and apt-get are never reached.
set -euo pipefail
installer=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

absent=plaintext-tools-no-such-package
mkdir "$scratch/ci"
cp "$installer" "$scratch/ci/install-packages"
cat >"$scratch/ci/packages" <<LIST
# a comment line
[present]
bash   # a comment behind a package
coreutils
[absent]
bash
$absent
LIST

failures=0
fail() {
  echo "FAIL ($case): $*"
  failures=$((failures + 1))
}

# run CASE UID SUDO SETS...: runs the installer as user UID with sudo "works", "refuses" or
# "missing"; leaves its status, its output and the calls of sudo and apt-get.
run() {
  case=$1 uid=$2 sudo=$3
  shift 3
  local bin=$scratch/bin-$case
  mkdir "$bin"
  for tool in bash awk dirname dpkg-query cat find; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
  done
  printf '#!/bin/sh\n[ "$1" = -un ] && echo tester || echo %s\n' "$uid" >"$bin/id"
  local calls_file
  calls_file=$(printf %q "$scratch/calls-$case")
  # apt-get notes whether sudo started it; sudo takes VAR=value words as the real one does.
  printf '#!/bin/sh\necho "apt-get${VIA_SUDO:+ (through sudo)} $*" >>%s\n' "$calls_file" >"$bin/apt-get"
  case $sudo in
    works)
      cat >"$bin/sudo" <<SUDO
#!/bin/sh
echo "sudo \$*" >>$calls_file
case \$1 in -n | -v) exit 0 ;; esac
while [ "\${1#*=}" != "\$1" ]; do export "\$1"; shift; done
VIA_SUDO=yes exec "\$@"
SUDO
      ;;
    refuses) printf '#!/bin/sh\necho "sudo $*" >>%s\nexit 1\n' "$calls_file" >"$bin/sudo" ;;
  esac
  # Only the stand-ins: the links lead to the machine's own tools.
  chmod +x "$bin/id" "$bin/apt-get"
  [ ! -f "$bin/sudo" ] || chmod +x "$bin/sudo"
  touch "$scratch/calls-$case"
  set +e
  output=$(PATH=$bin bash "$scratch/ci/install-packages" "$@" </dev/null 2>&1)
  status=$?
  set -e
  calls=$(cat "$scratch/calls-$case")
}

install_call="apt-get -q install -y --no-install-recommends $absent"

run present 1000 missing present
[ "$status" -eq 0 ] || fail "status $status"
[ -z "$output$calls" ] || fail "output '$output', calls '$calls'"

run root 0 missing absent
[ "$status" -eq 0 ] || fail "status $status: $output"
grep -qx "Installing the missing Debian packages: $absent" <<<"$output" || fail "said: $output"
grep -qx "$install_call" <<<"$calls" || fail "apt-get calls: $calls"
! grep -q '^sudo' <<<"$calls" || fail "root went through sudo: $calls"

run with-sudo 1000 works absent
[ "$status" -eq 0 ] || fail "status $status: $output"
grep -qx "Installing the missing Debian packages with sudo: $absent" <<<"$output" || fail "said: $output"
grep -qx "sudo DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends $absent" \
  <<<"$calls" || fail "calls: $calls"
# Every apt-get call but the simulation, which any user may run, goes through sudo.
! grep '^apt-get' <<<"$calls" | grep -v ' -s ' | grep -vq 'through sudo' || fail "calls: $calls"

for refusal in "no-sudo missing sudo is not installed" "sudo-refuses refuses sudo refused tester"; do
  read -r name sudo reason <<<"$refusal"
  run "$name" 1000 "$sudo" absent
  [ "$status" -eq 1 ] || fail "status $status"
  expected="Missing Debian packages: $absent
They cannot be installed from here: you are not root, and $reason.
As root, run:
    apt-get update && apt-get install -y --no-install-recommends $absent
then run this command again."
  [ "$output" = "$expected" ] || fail "said: $output"
  ! grep -q '^apt-get' <<<"$calls" || fail "apt-get ran: $calls"
done

run unknown-set 0 missing present nope
[ "$status" -ne 0 ] || fail "an unknown set was accepted"
grep -q "unknown package set: nope" <<<"$output" || fail "said: $output"
[ -z "$calls" ] || fail "calls: $calls"

[ "$failures" -eq 0 ]

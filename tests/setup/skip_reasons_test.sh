#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# skip_reasons_test.sh SKIPPED.AWK JUNIT.XML: one line per skipped test of a JUnit file as ctest
# writes it, with the reason GoogleTest or a script gave, unescaped; a test that ran gives none.
set -euo pipefail
awk_script=$1 junit=$2

expected='skip ci: Faults.NeedsRoot: mounting a tmpfs needs root <&> "here"
skip ci: Faults.TwoLines: first line second line
skip ci: Names/BadArguments.NotFoundAndNothingChanges/NullDeviceNode: making a device node needs root
skip ci: packaging: lintian is not installed; dpkg -i needs root here
skip ci: silent: no reason given (SKIP_RETURN_CODE=77)'
actual=$(awk -v prefix="skip ci: " -f "$awk_script" "$junit")
if [ "$actual" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$actual"
  exit 1
fi

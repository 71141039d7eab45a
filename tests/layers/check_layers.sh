#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the include graph of the library and the programs against the layers, bottom up:
# failure, host (with its posix/, win32/ and dos/ folders), console, streams, files, run, and the
# programs above them all. Every quoted include must name a header of the includer's own layer or
# of one below it, and no file may reach itself through includes. The build refuses an include
# up already (each layer's target sees only its own folder and those below); this check also
# covers the hosts that a build for one system never compiles, and names each arrow that goes up.
#
# Headers are included by name alone. A name every host uses (host_platform.h) is the includer's
# own host's header, or, from the shared host code, the one of the host being built: either way
# a host header.
#
# Argument: the source directory. Reads only; prints each wrong include and fails if there is one.
set -eu
cd "$1"

# The rank of a file's layer from its path; the programs rank above the whole library.
rank_of() {
  case "$1" in
    support/failure/*) echo 0 ;;
    support/host/*) echo 1 ;;
    support/console/*) echo 2 ;;
    support/streams/*) echo 3 ;;
    support/files/*) echo 4 ;;
    support/run/*) echo 5 ;;
    converter/* | extractor/*) echo 6 ;;
  esac
}

sources=$(find support converter extractor \( -name '*.h' -o -name '*.cpp' \) | sort)
wrong=0
edges=""
for file in $sources; do
  from=$(rank_of "$file")
  for name in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    matches=$(printf '%s\n' $sources | grep "/$name\$" || true)
    [ -n "$matches" ] || continue # a header of the build tree or of the tests
    header=$(printf '%s\n' $matches | grep "^$(dirname "$file")/" || printf '%s\n' $matches | head -n 1)
    header=$(printf '%s\n' $header | head -n 1)
    if [ "$(rank_of "$header")" -gt "$from" ]; then
      echo "$file includes $header, a layer above its own"
      wrong=1
    fi
    edges="$edges$file $header"$'\n'
  done
done
# tsort orders the graph and names each circle it finds.
circles=$(printf '%s' "$edges" | tsort 2>&1 > /dev/null || true)
if [ -n "$circles" ]; then
  echo "$circles"
  wrong=1
fi
exit $wrong

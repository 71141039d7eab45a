#!/usr/bin/env bash
# Checks the manual pages, `cmake --install`, and the Debian package from `cpack -G DEB`: its
# control fields, an install into a scratch dpkg root, both installed programs, `man` finding the
# installed pages, and a clean removal.
#
# Arguments: source dir, build dir, package name, version, cmake, cpack.
# Exit status 77 (a skip for ctest) when a tool it needs is missing.
set -euo pipefail

source_dir=$1 build_dir=$2 package=$3 version=$4 cmake=$5 cpack=$6
pages=(vornak quiben)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

missing=()
for tool in groff man dpkg dpkg-deb dpkg-shlibdeps file readelf; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "SKIP: missing ${missing[*]} (Debian packages groff-base, man-db, dpkg-dev, file, binutils)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The manual pages render without a single warning.
for page in "${pages[@]}"; do
  warnings=$(groff -man -ww -z "$source_dir/man/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
done

# The change log's newest entry is the version the build carries.
newest=$(grep -m1 -oP '^## \K[0-9][^ ]*' "$source_dir/CHANGELOG.md")
[ "$newest" = "$version" ] || fail "CHANGELOG.md starts at $newest, the project is $version"

# cmake --install puts everything in its usual place under the prefix.
prefix=$scratch/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
for program in "${pages[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "cmake --install: no executable bin/$program"
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "cmake --install: no share/man/man1/$program.1"
done
for doc in README.md CHANGELOG.md; do
  [ -f "$prefix/share/doc/$package/$doc" ] || fail "cmake --install: no share/doc/$package/$doc"
done

# The package.
"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/package/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
# Captured first: under pipefail, grep -q leaving early can kill the writer with SIGPIPE.
info=$(dpkg-deb -I "$deb")
grep -q "^ Version: $version\$" <<<"$info" || fail "dpkg-deb -I does not show $version"
depends=$(field Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')

# Depends names the package of every library the programs link, and this machine satisfies it.
for program in "${pages[@]}"; do
  binary=$build_dir/$([ "$program" = vornak ] && echo converter || echo extractor)/$program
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
# A statically linked build (the release preset) needs no library, and then Depends is empty.
linked=0
for program in "${pages[@]}"; do
  binary=$build_dir/$([ "$program" = vornak ] && echo converter || echo extractor)/$program
  linked=$((linked + $(readelf -d "$binary" | grep -c '(NEEDED)' || true)))
done
if [ "$linked" -gt 0 ] && [ -z "$depends" ]; then
  fail "the programs link shared libraries, but the package has no Depends"
fi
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

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/vornak ./usr/bin/quiben ./usr/share/man/man1/vornak.1 \
  ./usr/share/man/man1/quiben.1 "./usr/share/doc/$package/CHANGELOG.md"; do
  grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
done

# Installed into a scratch dpkg root (the libraries it depends on live outside that root).
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg -i into the scratch root failed"; }
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' "$package")" = \
  "install ok installed $version" ] || fail "dpkg does not list $package $version as installed"

# Each installed program does its job once.
work=$scratch/work
mkdir "$work"
printf 'one\ntwo\n' >"$work/notes.txt"
(cd "$work" && "$root/usr/bin/vornak" notes.txt) || fail "installed vornak ended with $?"
[ "$(od -An -c "$work/notes.txt" | tr -s ' ')" = " o n e \r \n t w o \r \n" ] ||
  fail "installed vornak did not convert: $(od -An -c "$work/notes.txt")"
printf 'intro\n@BEGIN_FILE_ID.DIZ\nA tool\n@END\n' >"$work/upload.txt"
(cd "$work" && "$root/usr/bin/quiben" upload.txt) || fail "installed quiben ended with $?"
[ "$(od -An -c "$work/FILE_ID.DIZ" | tr -s ' ')" = " \r \n A t o o l \r \n" ] ||
  fail "installed quiben wrote: $(od -An -c "$work/FILE_ID.DIZ" 2>&1)"

# man finds the installed pages and renders them without warnings.
for page in "${pages[@]}"; do
  found=$(man -M "$root/usr/share/man" -w "$page") || fail "man -w does not find $page"
  [ "$found" = "$root/usr/share/man/man1/$page.1" ] || fail "man -w $page gives $found"
  rendered=$(MANWIDTH=80 man --warnings -l "$found" 2>"$scratch/man.err") ||
    fail "man -l $found failed"
  [ ! -s "$scratch/man.err" ] || fail "man -l $page warns: $(cat "$scratch/man.err")"
  grep -q "^NAME" <<<"$rendered" && grep -Eq "$page +- " <<<"$rendered" ||
    fail "man -l $page renders no NAME section"
done

# Removal leaves no file of the package behind.
dpkg --root="$root" -r "$package" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg -r failed"; }
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[ -z "$left" ] || fail "dpkg -r left files: $left"
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" 2>/dev/null || true)
case $status in "" | "deinstall ok config-files" | "unknown ok not-installed") ;;
  *) fail "after dpkg -r the package is '$status'" ;;
esac

echo "packaging: $(basename "$deb"), Depends: $depends"

#!/bin/sh
# Checks that the static program is linked again when a library it holds changes, and that the
# build configures again first, so that the .deb's Built-Using is told again: the project built
# with the compiler given, which takes libc.a from a copy here (-B), never the machine's own.
# The copy is replaced as dpkg upgrades a package, by a file of an older time renamed into
# place; then touched, newer than the program.
# Usage: check-relink.sh COMPILER
set -eu
tree=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lib"
cp "$("$1" -print-file-name=libc.a)" "$work/lib/libc.a"
printf '#!/bin/sh\nexec "%s" -B"%s/lib/" "$@"\n' "$1" "$work" >"$work/c++"
chmod +x "$work/c++"
status=0
# WHAT LINKED CONFIGURED: builds the program, which must have been linked again, or not, and the
# build configured again, or not (yes or no).
build() {
  before=$(stat -c %y "$work/build/halmere-netcfg" 2>/dev/null || :)
  cmake --build "$work/build" --target halmere-netcfg >"$work/output" 2>&1 ||
    { cat "$work/output" && exit 1; }
  linked=no configured=no
  [ "$(stat -c %y "$work/build/halmere-netcfg")" = "$before" ] || linked=yes
  grep -q "^-- Configuring done" "$work/output" && configured=yes
  [ "$linked $configured" = "$2 $3" ] || {
    echo "$1: linked again: $linked, configured again: $configured; expected $2 and $3"
    status=1
  }
}
cmake -S "$tree" -B "$work/build" -DCMAKE_CXX_COMPILER="$work/c++" -DBUILD_TESTING=OFF \
  >"$work/output" 2>&1 || { cat "$work/output" && exit 1; }
build "the first build" yes no
build "a build with nothing changed" no no
cp "$work/lib/libc.a" "$work/lib/libc.a.dpkg-new"
touch -d 2000-01-01 "$work/lib/libc.a.dpkg-new"
mv "$work/lib/libc.a.dpkg-new" "$work/lib/libc.a"
build "a build after libc.a was upgraded to one of an older time" yes yes
touch "$work/lib/libc.a"
build "a build after libc.a was made newer" yes yes
[ $status -ne 0 ] || echo "the program was linked again, and configured again, when libc.a changed"
exit $status

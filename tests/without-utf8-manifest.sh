#!/bin/sh
# Run by the build of the Windows tests (win32.cmake), once the program is linked.
# Copies the program with its manifest's activeCodePage element renamed legacyCodePage, a name of
# the same length: Windows before 10 version 1903 knows no such element, so that the copy runs as
# the program runs there, in the system's ANSI code page, and is otherwise the program we ship.
# Usage: without-utf8-manifest.sh PROGRAM.exe COPY.exe
set -eu
LC_ALL=C sed 's/activeCodePage/legacyCodePage/g' "$1" >"$2.new"
# The element's opening and closing names differ in their first six letters, and nothing else.
if [ "$(cmp -l "$1" "$2.new" | wc -l)" -ne 12 ]; then
  echo "without-utf8-manifest.sh: $1 holds no activeCodePage element to rename" >&2
  rm -f "$2.new"
  exit 1
fi
mv "$2.new" "$2"

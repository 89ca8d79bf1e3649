#!/bin/sh
# Run by ctest (win32.imports), with the check of the image's resources.
# Checks that the Windows program imports nothing that Windows XP SP3 lacks: a program that
# imports a function its Windows does not have does not start there. Every function it imports
# must be on the list beside this script, windows-xp-imports.txt, which says for each the oldest
# Windows its documentation gives; one imported by ordinal, by number alone, fails too.
# Usage: check-imports.sh OBJDUMP PROGRAM.exe
set -eu
list=$(dirname "$0")/windows-xp-imports.txt
# objdump -p shows each DLL's imports after its "DLL Name:" line, one a line: an address, the
# ordinal or hint (binutils 2.44 shows both), and the name last, <none> for an import by ordinal.
imports=$("$1" -p "$2" | awk '
  /^\tDLL Name: / { dll = toupper($3); next }
  /^$/ { dll = "" }
  dll != "" && /^\t[0-9a-f]+[ \t]/ { print dll, ($NF == "<none>" ? "ordinal " $2 : $NF) }
' | sort -u)
[ -n "$imports" ] || { echo "check-imports.sh: objdump shows no imports in $2"; exit 1; }
known=$(awk '!/^#/ && NF >= 2 { print toupper($1), $2 }' "$list" | sort -u)
unknown=$(printf '%s\n' "$imports" | grep -vxF -e "$known" || :)
if [ -n "$unknown" ]; then
  printf '%s\n' "$unknown" | sed 's/^/not known to be in Windows XP SP3: /'
  echo "check-imports.sh: each import must be in windows-xp-imports.txt, checked against its documentation"
  exit 1
fi
echo "imports: all $(printf '%s\n' "$imports" | wc -l) are in Windows XP SP3, by windows-xp-imports.txt"

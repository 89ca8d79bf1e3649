#!/bin/sh
# Called by check-reproducible.sh; not run by hand.
# Says where two artifacts that differ first differ: of two packages or archives (.deb, .tar.gz,
# .zip), the first file inside that differs, and where in it; where every file is the same, the
# first line of their listings (names, modes, owners, times) that differs; where those are the
# same too, that they differ in how they are packed. Of two files of another kind, the first
# byte that differs.
# Usage: first-difference.sh FIRST SECOND
set -u
where=$(mktemp -d)
trap 'rm -rf "$where"' EXIT
# Unpacks ARTIFACT into DIR, and lists it in DIR.list.
unpack() {
  mkdir "$2"
  case $1 in
  *.deb) dpkg-deb -R "$1" "$2" && TZ=UTC dpkg-deb -c "$1" >"$2.list" ;;
  *.tar.gz) tar -xzf "$1" -C "$2" && TZ=UTC tar --full-time -tvzf "$1" >"$2.list" ;;
  *.zip) unzip -q "$1" -d "$2" && zipinfo -l "$1" | sed '1d;$d' >"$2.list" ;;
  *) return 1 ;;
  esac
}
# The first byte of two files that differs, or where one ends first.
first_byte() {
  cmp "$1" "$2" 2>&1 | sed -n 's/.* differ: byte \([0-9]*\).*/the first byte that differs: \1/p
    s/^cmp: EOF on [^ ]*/one ends first,/p'
}
if ! unpack "$1" "$where/1" 2>/dev/null || ! unpack "$2" "$where/2" 2>/dev/null; then
  echo "  $(first_byte "$1" "$2")"
  exit 0
fi
# diff -rq names files in order: "Files A and B differ", "Only in A: name".
file=$(cd "$where" && LC_ALL=C diff -rq 1 2 | head -n 1)
case $file in
"Files 1/"*)
  file=${file#Files 1/} file=${file%% and 2/*}
  echo "  the first file inside that differs: $file"
  echo "  $(first_byte "$where/1/$file" "$where/2/$file")" ;;
"Only in "*)
  side=${file#Only in } side=${side%%/*} file=${file#Only in [12]} file=${file#/}
  [ "$side" = 1 ] && side=first || side=second
  echo "  the first file inside that only one has: ${file%%: *}/${file#*: }, in the $side" ;;
*)
  line=$(cmp "$where/1.list" "$where/2.list" 2>&1 | sed -n 's/.* differ: .* line \([0-9]*\)$/\1/p')
  if [ -n "$line" ]; then
    echo "  the same files, listed otherwise (names, modes, owners or times): first"
    sed -n "${line}s/^/    /p" "$where/1.list"
    sed -n "${line}s/^/    /p" "$where/2.list"
  elif ! cmp -s "$where/1.list" "$where/2.list"; then
    echo "  the same files; one lists more than the other"
  else
    echo "  the same files, listed the same: they differ in how they are packed"
  fi ;;
esac

#!/bin/sh
# Run by CI (.ci/run), or by a contributor who changed what differs between architectures.
# Cross-builds the Linux program and its tests for other architectures that Debian releases for,
# with Debian's cross compilers, and runs them under QEMU's user-mode emulator as the oldest
# processor the program is for: the unit tests, the end-to-end cases (through the native build's
# test program, the program run by the emulator) and the hardening check. Installs what is
# missing first.
# Usage: test-architectures.sh [ARCH...]
#   ARCH: a preset of CMakePresets.json; by default every architecture the release ships
#   (release-architectures.sh), and armv6 with armel, leaving out this machine's own.
set -eu
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  own=$(dpkg --print-architecture)
  for arch in $(sh scripts/lib/release-architectures.sh); do
    [ "$arch" = "$own" ] || set -- "$@" "$arch"
    [ "$arch" != armel ] || set -- "$@" armv6
  done
fi
sh scripts/install-deps.sh cross "$@"
# The end-to-end cases come from the native build's test program.
cmake --preset native >/dev/null
cmake --build --preset native -j2 --target end_to_end_test >/dev/null
for arch; do
  echo "test-architectures.sh: $arch"
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" -j2 >/dev/null
  # Four cases at a time: under the emulator they mostly wait (on a lock, a time limit), so that
  # two cores take four.
  ctest --preset "$arch" -j4
done

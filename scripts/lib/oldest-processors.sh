#!/bin/sh
# Called by check-package.sh and cmake/debian-cross.cmake; not run by hand.
# Prints the oldest processors that the users of the release's Linux program for NAME have, as
# QEMU's user-mode emulator names them (-cpu): the tests' first, the oldest last. Prints nothing
# for a program that runs here as it is (amd64).
# Usage: oldest-processors.sh NAME   (a Debian architecture, or armv6)
case $1 in
arm64) echo cortex-a53 ;;    # a Raspberry Pi 3's
armhf) echo cortex-a7 ;;     # ARMv7, a Raspberry Pi 2's
armel) echo arm926 ;;        # ARMv5TE, Debian's least for armel
armv6) echo arm1176 arm926 ;; # a Raspberry Pi 1's and Zero's, then ARMv5TE
i386) echo pentium2 ;;       # an i686, Debian's least for i386
ppc64el) echo power8 ;;      # Debian's least for ppc64el
riscv64) echo rv64 ;;        # QEMU's base model: RV64GC
s390x) echo qemu ;;          # QEMU's base model
esac

#!/bin/sh
# Called by make-release.sh and test-architectures.sh; not run by hand.
# Prints the Linux architectures that the release ships a program for by default, as Debian
# names them: every one that Debian 13 releases for. With armel comes the ARMv6 program.
echo amd64 arm64 armel armhf i386 ppc64el riscv64 s390x

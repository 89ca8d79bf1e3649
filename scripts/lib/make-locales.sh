#!/bin/sh
# Called by install-deps.sh where Wine runs here, and by make-wine32-vm.sh in the VM's root; not
# run by hand.
# Makes the locales that the Windows cases in the ANSI code pages run Wine in, where they are
# missing: Wine takes the code page from the locale, cs_CZ.UTF-8 giving 1250 and ja_JP.UTF-8 932
# (C.UTF-8, built into the C library, gives 1252). Needs root, and the sources of the locales
# that Debian's locales package installs.
set -eu
for locale in cs_CZ ja_JP; do
  locale -a | grep -qx "$locale.utf8" || localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
done

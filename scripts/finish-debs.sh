#!/usr/bin/env bash
# What CPack's Debian packages lack of what Debian's own tools make: a library package updates
# the loader's cache through the ldconfig trigger, not by calling ldconfig in its postinst and
# postrm (Policy 8.1.1; lintian's lacks-ldconfig-trigger and maintscript-calls-ldconfig).
#   scripts/finish-debs.sh FOLDER      (rewrites FOLDER/*.deb in place)
# A maintainer script is dropped only when calling ldconfig is all it does.
set -euo pipefail
folder=${1:?usage: finish-debs.sh FOLDER}
die() { printf 'finish-debs: %s\n' "$*" >&2; exit 1; }

only_ldconfig() { # only_ldconfig SCRIPT: nothing in it but the shell line, set -e, and ldconfig
  # inside an `if [ "$1" = ACTION ]; then ... fi` (as CPack writes it)
  ! grep -vE '^[[:space:]]*(#.*)?$|^[[:space:]]*set -e[[:space:]]*$|^[[:space:]]*ldconfig[[:space:]]*$|^if \[ "\$1" = "[a-z]+" \]; then$|^fi$' "$1" >/dev/null
}

shopt -s nullglob
for deb in "$folder"/*.deb; do
  work=$(mktemp -d)
  dpkg-deb -R "$deb" "$work/root"
  control=$work/root/DEBIAN
  changed=0
  for script in postinst postrm; do
    if [ -f "$control/$script" ] && grep -q ldconfig "$control/$script"; then
      only_ldconfig "$control/$script" || die "$(basename "$deb"): $script does more than ldconfig"
      rm "$control/$script"
      changed=1
    fi
  done
  if [ "$changed" = 1 ]; then
    echo "activate-noawait ldconfig" >"$control/triggers"
    chmod 0644 "$control/triggers"
    dpkg-deb --root-owner-group -Zxz --build "$work/root" "$deb" >/dev/null
    echo "finish-debs: $(basename "$deb"): the ldconfig trigger instead of ldconfig calls"
  fi
  rm -rf "$work"
done

#!/usr/bin/env bash
# Debian's package checker on the packages of a folder: no error and no warning may remain.
#   scripts/lint-packages.sh FOLDER [REPORT]
# Writes lintian's version and its whole output (informational tags included, with --pedantic)
# to REPORT (default FOLDER/lintian.txt), and fails when lintian reports an error or a warning.
# Overrides, each with its reason, are in packaging/lintian-overrides (none today).
set -euo pipefail
folder=${1:?usage: lint-packages.sh FOLDER [REPORT]}
report=${2:-$folder/lintian.txt}

die() { printf 'lint-packages: %s\n' "$*" >&2; exit 1; }

command -v lintian >/dev/null 2>&1 || die "lintian is not installed (apt-get install lintian)"
shopt -s nullglob
debs=("$folder"/*.deb)
[ ${#debs[@]} -gt 0 ] || die "no .deb in $folder"

status=0
{
  lintian --version
  printf 'lintian --pedantic --info-tags --fail-on error,warning'
  for deb in "${debs[@]}"; do printf ' %s' "$(basename "$deb")"; done
  echo
  # lintian refuses nothing as root, it only says it would rather not run so.
  lintian --pedantic -I --fail-on error,warning "${debs[@]}" 2>&1 |
    grep -v '^running with root privileges is not recommended!$' || status=${PIPESTATUS[0]}
} >"$report"
cat "$report"
[ "$status" -eq 0 ] || die "lintian found errors or warnings (see $report)"
if grep -qE '^[EW]: ' "$report"; then die "lintian found errors or warnings (see $report)"; fi
echo "lint-packages: no error and no warning in ${#debs[@]} packages"

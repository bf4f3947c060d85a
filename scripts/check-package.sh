#!/usr/bin/env bash
# Checks the Debian packages as the suite's administrators use them, on a machine that has none
# of the build tools (a fresh Debian 12 root, see scripts/fresh-root-test.sh):
#   scripts/check-package.sh cli FOLDER       the command line alone, on a root without X
#   scripts/check-package.sh window FOLDER    the command line, the window and the charts
# FOLDER holds dorka_*.deb, libdorka0_*.deb, libdorka-dev_*.deb and libdorka-chart0_*.deb (as
# root). apt-get installs the packages with their dependencies and none of the build tools; the
# program runs from PATH, the manual page and the completion are found; dpkg -r removes every
# file. `cli` also proves that no Qt and no X came with it, and that drawing says which package
# to install; `window` draws the window and a chart. Each step says what it saw.
set -euo pipefail
mode=${1:?usage: check-package.sh cli|window FOLDER}
folder=${2:?usage: check-package.sh cli|window FOLDER}

die() { printf 'check-package: FAIL: %s\n' "$*" >&2; exit 1; }
pass() { printf 'check-package: ok: %s\n' "$*"; }

[ "$(id -u)" -eq 0 ] || die "needs root (apt-get install, dpkg -r)"
folder=$(realpath "$folder")
deb() { # deb PACKAGE: its file in FOLDER
  local files=("$folder/$1"_*.deb)
  [ -f "${files[0]}" ] || die "no $1_*.deb in $folder"
  echo "${files[0]}"
}
case $mode in
  cli) packages=(dorka) ;;
  window) packages=(dorka libdorka0 libdorka-dev libdorka-chart0) ;;
  *) die "mode $mode: cli or window" ;;
esac
debs=()
for p in "${packages[@]}"; do debs+=("$(deb "$p")"); done
export DEBIAN_FRONTEND=noninteractive

apt-get update -qq
# man-db is the checker's tool for `man dorka`, not something the package needs.
apt-get install -y -qq --no-install-recommends man-db >/dev/null
before=$(dpkg-query -W -f='${Package}\n' | sort)

# Recommends as apt installs them by default: what a plain `apt-get install` brings.
apt-get install -y -qq "${debs[@]}" >/dev/null || die "apt-get install ${packages[*]}"
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p")" = installed ] || die "$p is not installed"
done
added=$(comm -13 <(echo "$before") <(dpkg-query -W -f='${Package}\n' | sort))
pass "apt-get installed ${packages[*]} and $(echo "$added" | grep -vcxF "$(printf '%s\n' "${packages[@]}")") dependencies"
tools=$(echo "$added" | grep -E -- '^(g\+\+|gcc|cpp|cmake|ninja-build|clang|dpkg-dev|make|binutils)(-[0-9.]+)?$' || true)
[ -z "$tools" ] || die "the packages pulled build tools: $(echo $tools)"
devs=$(echo "$added" | grep -E -- '-dev$' | grep -vx libdorka-dev || true)
[ -z "$devs" ] || die "the packages pulled -dev packages: $(echo $devs)"

depends=$(dpkg-query -W -f='${Depends}' dorka)
for needed in libsqlite3-0 libpq5 libxlsxwriter4; do
  [[ ", $depends" == *", $needed "* ]] || die "dorka's Depends lack $needed: $depends"
done
pass "dorka Depends: $depends"
if [ "$mode" = cli ]; then
  qt=$(echo "$added" | grep -E '^(libqt|qt6)|^libx11|^libxcb|^libgl|^x11-common|^libwayland' || true)
  [ -z "$qt" ] || die "dorka alone pulled Qt or X: $(echo $qt)"
  pass "no Qt, no X library: $(echo "$added" | wc -l) packages in all"
else
  for needed in libqt6widgets6; do
    [[ ", $(dpkg-query -W -f='${Depends}' libdorka0)" == *", $needed "* ]] || die "libdorka0 does not depend on $needed"
  done
  [[ ", $(dpkg-query -W -f='${Depends}' libdorka-chart0)" == *", libqt6charts6 "* ]] ||
    die "libdorka-chart0 does not depend on libqt6charts6"
  pass "libdorka0 and libdorka-chart0 depend on Qt"
fi

[ "$(command -v dorka)" = /usr/bin/dorka ] || die "dorka is not on PATH as /usr/bin/dorka"
version=$(dpkg-query -W -f='${Version}' dorka)
dorka --version | grep -qF "$version" || die "dorka --version does not say $version"
pass "dorka --version says $version"

work=$(mktemp -d)
(cd "$work" && dorka demo >"$work/demo.log" 2>&1) || { cat "$work/demo.log" >&2; die "dorka demo"; }
for f in dorka-demo.db curva_salarial.txt; do
  [ -s "$work/$f" ] || die "dorka demo left no $f"
done
size=$(stat -c %s "$work/curva_salarial.txt")
[ $((size % 521)) -eq 0 ] || die "curva_salarial.txt holds $size bytes, not whole 521-byte lines"
db="sqlite:$work/dorka-demo.db"
args=(--database "$db" --cutoff 2026-12-31 --from 01 --to 99 --level-table 01 --level-var NIVEL
      --hay-var HAY --output "$work/curva.txt" --replace --quiet)
dorka check "${args[@]}" --report "$work/check.json" >"$work/check.txt" 2>&1 ||
  [ $? -eq 1 ] || { cat "$work/check.txt" >&2; die "dorka check"; }
grep -q '^ok     tablas' "$work/check.txt" || die "dorka check: $(cat "$work/check.txt")"
[ ! -e "$work/curva.txt" ] || die "dorka check wrote the file"
dorka generate "${args[@]}" --report "$work/curva.json" >/dev/null 2>&1 || die "dorka generate"
grep -q '"status": "ok"' "$work/curva.json" || die "the report of dorka generate: $(cat "$work/curva.json")"
sha=$(sha256sum "$work/curva.txt" | cut -c1-64)
grep -q "\"sha256\": \"$sha\"" "$work/curva.json" || die "the report's SHA-256 is not the file's"
dorka show "$work/curva.txt" >/dev/null 2>&1 || die "dorka show"
dorka curve "$work/curva.txt" --summary >"$work/summary.txt" 2>&1 || die "dorka curve --summary"
dorka curve "$work/curva.txt" -o "$work/curva.xlsx" >/dev/null 2>&1 && [ -s "$work/curva.xlsx" ] ||
  die "dorka curve -o curva.xlsx"
pass "demo, check, generate (report and its SHA-256), show, curve --summary and the workbook: $((size / 521)) lines"

if [ "$mode" = cli ]; then
  status=0
  dorka curve "$work/curva.txt" -o "$work/curva.svg" >"$work/draw.txt" 2>&1 || status=$?
  [ "$status" -eq 7 ] || die "dorka curve -o .svg without the charts ended with $status: $(cat "$work/draw.txt")"
  grep -q 'instale el paquete libdorka-chart0' "$work/draw.txt" || die "dorka curve -o .svg: $(cat "$work/draw.txt")"
  [ ! -e "$work/curva.svg" ] || die "dorka curve left a chart without its library"
  status=0
  dorka dialog --database "$db" --screenshot "$work/ventana.png" >"$work/dialog.txt" 2>&1 || status=$?
  [ "$status" -eq 7 ] && grep -q 'instale el paquete libdorka0' "$work/dialog.txt" ||
    die "dorka dialog without the window ended with $status: $(cat "$work/dialog.txt")"
  pass "without the charts and the window, dorka curve -o .svg and dorka dialog name the package (status 7)"
else
  for out in curva.svg curva.png; do
    dorka curve "$work/curva.txt" -o "$work/$out" >/dev/null 2>&1 && [ -s "$work/$out" ] ||
      die "dorka curve -o $out"
  done
  # The window through libdorka.so.0, as the suite's menu opens it, drawn without a screen.
  (cd "$work" && QT_QPA_PLATFORM=offscreen dorka dialog --database "$db" --screenshot ventana.png >/dev/null 2>&1) &&
    [ -s "$work/ventana.png" ] || die "dorka dialog --screenshot"
  pass "dorka curve draws SVG and PNG; dorka dialog draws the window from libdorka.so.0"
  ldconfig -p | grep -q 'libdorka\.so\.0 ' || die "libdorka.so.0 is not in the loader's cache"
  [ -f /usr/include/dorka/dorka.h ] || die "no /usr/include/dorka/dorka.h"
  pass "libdorka.so.0 in the loader's cache (its trigger ran), its header installed"
fi
rm -rf "$work"

man -P cat dorka 2>/dev/null | grep -q 'dorka check' || die "man dorka"
pass "man dorka"
words=$(bash -c 'source /usr/share/bash-completion/completions/dorka
                 COMP_WORDS=(dorka check --rep); COMP_CWORD=2; _dorka; echo "${COMPREPLY[*]}"')
[ "$words" = "--replace --report" ] || die "bash completion of 'dorka check --rep' gave '$words'"
pass "bash completion"
for p in "${packages[@]}"; do
  [ -f "/usr/share/doc/$p/copyright" ] && [ -f "/usr/share/doc/$p/changelog.gz" ] ||
    die "$p has no copyright or changelog"
done
pass "every package has its copyright and changelog"

installed=$(for p in "${packages[@]}"; do dpkg-query -L "$p"; done)
dpkg -r "${packages[@]}" >/dev/null || die "dpkg -r ${packages[*]}"
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || echo not-installed)
  [ "$status" = not-installed ] || [ "$status" = config-files ] || die "$p is $status after dpkg -r"
done
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  case $path in /. | /) continue ;; esac  # the root folder, which dpkg-deb --build lists
  # A folder stays when another package owns it too (/usr/bin, /usr/share/man/man1, ...).
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <<<"$installed"
[ ${#left[@]} -eq 0 ] || die "dpkg -r left: ${left[*]}"
! ldconfig -p | grep -q 'libdorka' || die "a libdorka library is still in the loader's cache"
pass "dpkg -r removed every file ($(echo "$installed" | wc -l) paths checked)"
dpkg --purge "${packages[@]}" >/dev/null || die "dpkg --purge"
pass "dpkg --purge then forgets them"
echo "check-package: PASS $mode: ${packages[*]}"

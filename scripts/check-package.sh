#!/usr/bin/env bash
# Checks the Debian package as the suite's administrators use it, on a machine that has none of
# the build tools (a fresh Debian 12, e.g. inside ../shared/tools/fresh-debian):
#   scripts/check-package.sh build/package/dorka_VERSION_ARCH.deb      (as root)
# apt-get installs it with its dependencies and none of the build tools; the program runs from
# PATH, the demo works in an empty folder, the manual page, the shell completion and the
# library's name are found; dpkg -r removes every file it installed. Each step says what it saw.
set -euo pipefail
deb=${1:?usage: check-package.sh DORKA.deb}

die() { printf 'check-package: FAIL: %s\n' "$*" >&2; exit 1; }
pass() { printf 'check-package: ok: %s\n' "$*"; }

[ "$(id -u)" -eq 0 ] || die "needs root (apt-get install, dpkg -r)"
[ -f "$deb" ] || die "$deb: no such package file"
deb=$(realpath "$deb")
export DEBIAN_FRONTEND=noninteractive

apt-get update -qq
# man-db is the checker's tool for `man dorka`, not something the package needs.
apt-get install -y -qq --no-install-recommends man-db >/dev/null
before=$(dpkg-query -W -f='${Package}\n' | sort)

apt-get install -y -qq "$deb" >/dev/null || die "apt-get install $deb"
[ "$(dpkg-query -W -f='${db:Status-Status}' dorka)" = installed ] || die "dorka is not installed"
added=$(comm -13 <(echo "$before") <(dpkg-query -W -f='${Package}\n' | sort))
pass "apt-get installed dorka and $(echo "$added" | grep -vcx dorka) dependencies"
tools=$(echo "$added" | grep -E -- '-dev$|^(g\+\+|gcc|cpp|cmake|ninja-build|clang|dpkg-dev|make|binutils)(-[0-9.]+)?$' || true)
[ -z "$tools" ] || die "the package pulled build tools: $(echo $tools)"
depends=$(dpkg-query -W -f='${Depends}' dorka)
for needed in libsqlite3-0 libpq5 libqt6widgets6 libqt6charts6; do
  [[ ", $depends" == *", $needed "* ]] || die "Depends lacks $needed: $depends"
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$needed")" = installed ] || die "$needed is not installed"
done
pass "Depends: $depends"
pass "SQLite, libpq and Qt installed; no -dev package, compiler or build tool pulled in"

[ "$(command -v dorka)" = /usr/bin/dorka ] || die "dorka is not on PATH as /usr/bin/dorka"
dorka --help >/dev/null || die "dorka --help"
version=$(dpkg-query -W -f='${Version}' dorka)
if dorka --help | grep -q -- '--version'; then
  dorka --version | grep -qF "$version" || die "dorka --version does not say $version"
  pass "dorka --version says $version"
else
  echo "check-package: note: this build of dorka has no --version; its --help ran"
fi

demo=$(mktemp -d)
(cd "$demo" && dorka demo >"$demo.log" 2>&1) || { cat "$demo.log" >&2; die "dorka demo"; }
for f in dorka-demo.db curva_salarial.txt curva_salarial.svg; do
  [ -s "$demo/$f" ] || die "dorka demo left no $f"
done
size=$(stat -c %s "$demo/curva_salarial.txt")
[ $((size % 521)) -eq 0 ] || die "curva_salarial.txt holds $size bytes, not whole 521-byte lines"
dorka show "$demo/curva_salarial.txt" >/dev/null 2>&1 || die "dorka show of the demo's file"
for out in curva.png curva.xlsx; do
  dorka curve "$demo/curva_salarial.txt" -o "$demo/$out" >/dev/null 2>&1 && [ -s "$demo/$out" ] ||
    die "dorka curve -o $out"
done
pass "dorka demo in an empty folder: $((size / 521)) lines, chart and database; dorka show reads them, dorka curve draws a PNG and writes a workbook"
# The window through libdorka.so, as the suite's menu opens it, drawn without a screen.
(cd "$demo" && dorka dialog --database sqlite:dorka-demo.db --screenshot ventana.png >/dev/null 2>&1) &&
  [ -s "$demo/ventana.png" ] || die "dorka dialog --screenshot"
pass "dorka dialog draws the window from libdorka.so.0"
rm -rf "$demo" "$demo.log"

man -P cat dorka 2>/dev/null | grep -q 'dorka generate' || die "man dorka"
pass "man dorka"
words=$(bash -c 'source /usr/share/bash-completion/completions/dorka
                 COMP_WORDS=(dorka generate --rep); COMP_CWORD=2; _dorka; echo "${COMPREPLY[*]}"')
[ "$words" = --replace ] || die "bash completion of 'dorka generate --rep' gave '$words'"
pass "bash completion"
ldconfig -p | grep -q 'libdorka\.so\.0 ' || die "libdorka.so.0 is not in the loader's cache"
[ -f /usr/include/dorka/dorka.h ] || die "no /usr/include/dorka/dorka.h"
pass "libdorka.so.0 in the loader's cache, its header installed"

installed=$(dpkg-query -L dorka)
dpkg -r dorka >/dev/null || die "dpkg -r dorka"
# dpkg keeps the postrm (its ldconfig call) until a purge, and nothing else: dorka has no
# configuration files.
status=$(dpkg-query -W -f='${db:Status-Status}' dorka 2>/dev/null || echo not-installed)
case $status in
  not-installed | config-files) ;;
  *) die "dorka is $status after dpkg -r" ;;
esac
[ -z "$(dpkg-query -W -f='${Conffiles}' dorka 2>/dev/null)" ] || die "dorka has configuration files"
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder stays when another package owns it too (/usr/bin, /usr/share/man/man1, ...).
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <<<"$installed"
[ ${#left[@]} -eq 0 ] || die "dpkg -r left: ${left[*]}"
! ldconfig -p | grep -q 'libdorka\.so' || die "libdorka.so is still in the loader's cache"
pass "dpkg -r removed every file it installed ($(echo "$installed" | wc -l) paths checked)"
dpkg --purge dorka >/dev/null || die "dpkg --purge dorka"
[ "$(dpkg-query -W -f='${db:Status-Status}' dorka 2>/dev/null || echo not-installed)" = not-installed ] ||
  die "dorka is still known to dpkg after dpkg --purge"
pass "dpkg --purge then forgets it"
echo "check-package: PASS $(basename "$deb")"

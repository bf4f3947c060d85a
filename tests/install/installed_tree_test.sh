#!/usr/bin/env bash
# `cmake --install` of this build into a folder of its own gives a tree that runs from there,
# moved or not: the program in bin finds libdorka.so.0 and libdorka-chart.so.0 in the tree's lib
# when it draws, the library carries its SONAME and exports DORKA as its header declares it (in
# C too), and no path of the build folder is left in a binary.
#   installed_tree_test.sh BUILD_DIR C_COMPILER SANITIZED(ON|OFF)
set -euo pipefail
build=$(realpath "$1") cc=$2 sanitized=$3
work=$(mktemp -d /tmp/dorka-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { printf 'installed tree: %s\n' "$*" >&2; exit 1; }

# Stripped, as the package is: a debug build's debug information names its own folders.
cmake --install "$build" --prefix "$work/tree" --strip >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
cp -a "$work/tree" "$work/moved"
tree=$work/moved
lib=$(dirname "$(find "$tree" -name 'libdorka.so.*.*.*' -print -quit)")
[ -d "$lib" ] && [ "$lib" != . ] || fail "no libdorka.so.MAJOR.MINOR.PATCH in the tree"

for f in bin/dorka include/dorka/dorka.h share/man/man1/dorka.1.gz \
         share/bash-completion/completions/dorka share/doc/dorka/README.md \
         share/doc/dorka/docs/names.md; do
  [ -f "$tree/$f" ] || fail "$f is not installed"
done
real=$(basename "$(find "$lib" -name 'libdorka.so.*.*.*' -print -quit)")
[ "$(readlink "$lib/libdorka.so.0")" = "$real" ] || fail "libdorka.so.0 does not link to $real"
[ "$(readlink "$lib/libdorka.so")" = libdorka.so.0 ] || fail "libdorka.so does not link to libdorka.so.0"
readelf -d "$lib/$real" | grep -q 'SONAME.*\[libdorka\.so\.0\]' || fail "the SONAME is not libdorka.so.0"
readelf -d "$tree/bin/dorka" | grep -q 'RUNPATH.*\[\$ORIGIN/' || fail "bin/dorka has no \$ORIGIN runpath"
for f in "$tree/bin/dorka" "$lib/$real"; do
  ! readelf -d "$f" | grep -E 'RPATH|RUNPATH' | grep -qF "$build" || fail "$f's runpath names $build"
done
# The sanitizers name each instrumented source in the binary, generated ones of the build folder
# among them; a build without them names none.
if [ "$sanitized" != ON ] && grep -rlF "$build" "$tree" >"$work/paths"; then
  fail "the build folder $build is named in: $(tr '\n' ' ' <"$work/paths")"
fi
# The program links neither Qt nor the libraries that draw: it loads them from the tree's lib
# when it draws (the demo's chart, the window's picture below).
! readelf -d "$tree/bin/dorka" | grep NEEDED | grep -qE 'libQt|libdorka' ||
  fail "bin/dorka needs Qt or a drawing library: $(readelf -d "$tree/bin/dorka" | grep NEEDED)"
chart=$(find "$tree" -name 'libdorka-chart.so.0' -print -quit)
[ "$(dirname "$chart")" = "$lib" ] || fail "no libdorka-chart.so.0 beside libdorka.so.0 in $lib"

nm -D --defined-only "$lib/$real" | grep -qE ' T DORKA$' || fail "libdorka.so does not export DORKA"
printf '#include <dorka/dorka.h>\nint main(void) { void (*procedure)(void) = DORKA; return procedure == 0; }\n' |
  "$cc" -x c -std=c99 -Wall -Werror -fsyntax-only -I "$tree/include" - || fail "dorka/dorka.h is not C"
# Unpacked first: grep -q stops at its first match, and under pipefail a zcat still writing
# would end by SIGPIPE and fail the pipe.
zcat "$tree/share/man/man1/dorka.1.gz" >"$work/dorka.1" || fail "dorka.1.gz is not gzip"
grep -q '^\.TH DORKA 1' "$work/dorka.1" || fail "dorka.1.gz is not the manual page"

mkdir "$work/empty"
(cd "$work/empty" && PATH="$tree/bin:$PATH" dorka demo --employees 25 >"$work/demo.log" 2>&1) ||
  { cat "$work/demo.log" >&2; fail "the installed dorka demo failed"; }
size=$(stat -c %s "$work/empty/curva_salarial.txt")
[ "$size" -gt 0 ] && [ $((size % 521)) -eq 0 ] || fail "the demo's file holds $size bytes"
[ -s "$work/empty/curva_salarial.svg" ] ||
  { cat "$work/demo.log" >&2; fail "the installed dorka demo drew no chart (libdorka-chart.so.0)"; }
(cd "$work/empty" && QT_QPA_PLATFORM=offscreen "$tree/bin/dorka" dialog --database \
  sqlite:dorka-demo.db --screenshot ventana.png >"$work/dialog.log" 2>&1) && [ -s "$work/empty/ventana.png" ] ||
  { cat "$work/dialog.log" >&2; fail "the installed dorka dialog drew no window (libdorka.so.0)"; }
echo "installed tree: runs from $tree ($((size / 521)) demo lines)"

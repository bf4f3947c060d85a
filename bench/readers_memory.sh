#!/usr/bin/env bash
# Peak resident memory (KiB, /usr/bin/time %M) of the readers of a salary-curve file, Release
# build, on the demo's file and on one of about 100 MB (the demo's employee lines repeated):
# `show`, `show --csv`, `curve --summary`, `curve -o .svg|.xlsx`, `curve --compare` and the
# pay-policy line (`curve --policy` with the demo's survey, as summary, chart and workbook).
# show, the summary, the chart and the workbook read line by line (the curve keeps each
# employee's salary and band index, the chart draws only its marks, the workbook writes each
# line as it reads it), so their figures should barely move with the file's size; the
# comparison holds each line once, as one string; the policy keeps 28 bytes per employee (its
# chart 20; its
# workbook, the lines).
#   bench/readers_memory.sh [MEGABYTES]   (default 100)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
megabytes=${1:-100}
command -v /usr/bin/time >/dev/null || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }
./run.sh build >/dev/null
dorka=$here/build/release/app/dorka
work=$(mktemp -d /tmp/dorka-readers.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$dorka" demo >/dev/null 2>&1
small=$work/curva_salarial.txt
big=$work/grande.txt
# The header line once, then the employee lines again and again.
head -n 1 "$small" >"$big"
tail -n +2 "$small" >"$work/lines"
while [ "$(stat -c %s "$big")" -lt $((megabytes * 1024 * 1024)) ]; do cat "$work/lines" >>"$big"; done

peak() { # peak COMMAND...: its peak resident set in KiB (its output thrown away)
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
  cat "$work/peak"
}
printf '%-40s %14s %14s\n' "command" "$(($(stat -c %s "$small") / 1024)) KiB file" \
  "$(($(stat -c %s "$big") / 1024 / 1024)) MiB file"
survey=$work/encuesta.csv
for command in "show" "show --csv" "curve --summary" "curve -o chart.svg" "curve -o book.xlsx" \
  "curve --summary --compare $small" "curve --policy --market $survey" \
  "curve --policy --market $survey -o politica.svg" \
  "curve --policy --market $survey -o politica.xlsx"; do
  read -r -a words <<<"$command"
  printf '%-40s %10s KiB %10s KiB\n' "$command" "$(peak "$dorka" "${words[0]}" "$small" "${words[@]:1}")" \
    "$(peak "$dorka" "${words[0]}" "$big" "${words[@]:1}")"
done

#!/usr/bin/env bash
# The pay-policy line at size, Release build: wall seconds, CPU seconds (user + system) and
# peak resident memory of `dorka curve --policy` (the summary, the chart, the workbook) on the
# file of a demo company of N employees, beside the `dorka generate` that wrote that file, on
# all cores, on two and on one (taskset).
#   bench/policy.sh [EMPLOYEES]   (default 1000000; the workbook only below its row limit)
#   DORKA_BENCH_WORKBOOK=0        leaves the workbook out (it holds every line: minutes at 1M)
# The demo database is cached in bench/data as bench/run.sh caches it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
employees=${1:-1000000}
seed=424242
demo_make=2  # as bench/run.sh
command -v /usr/bin/time >/dev/null || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "bench: needs taskset (package util-linux)" >&2; exit 1; }
./run.sh build >/dev/null
dorka=$here/build/release/app/dorka
mkdir -p bench/data
db=bench/data/demo$demo_make-$employees-$seed.db
[ -f "$db" ] || "$dorka" make-demo --database "sqlite:$db" --employees "$employees" --seed "$seed" >/dev/null
work=$(mktemp -d /tmp/dorka-policy.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
(cd "$work" && "$dorka" demo --database demo.db >/dev/null 2>&1)  # for its survey
survey=$work/encuesta.csv
file=$work/curva.txt

measure() { # measure CORES COMMAND...: "wall cpu peak-MiB"
  local cores=$1; shift
  local prefix=()
  [ "$cores" = all ] || prefix=(taskset -c "$cores")
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${prefix[@]}" "$@" >/dev/null 2>&1 || true
  awk '{printf "%8.2f %8.2f %8.1f", $1, $2 + $3, $4 / 1024}' "$work/time"
}

generate=("$dorka" generate --database "sqlite:$db" --output "$file" --cutoff 2026-12-31
  --from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY --leasing LEAS:0001
  --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030 --motorcycle SVEH:0040
  --replace --quiet)
printf '%-44s %-6s %8s %8s %8s\n' "$employees employees" cores wall cpu MiB
for cores in all 0,1 0; do
  printf '%-44s %-6s %s\n' "generate" "$cores" "$(measure "$cores" "${generate[@]}")"
done
lines=$(($(wc -l <"$file") - 1))
runs=("--policy --market $survey" "--policy --market $survey -o $work/politica.svg")
[ "$lines" -lt 1000000 ] && [ "${DORKA_BENCH_WORKBOOK:-1}" != 0 ] && runs+=("--policy --market $survey -o $work/politica.xlsx")
for run in "${runs[@]}"; do
  read -r -a words <<<"$run"
  shown=${run//$survey/encuesta.csv}
  shown=${shown//$work\//}
  for cores in all 0,1 0; do
    printf '%-44s %-6s %s\n' "curve $shown" "$cores" "$(measure "$cores" "$dorka" curve "$file" "${words[@]}")"
  done
done

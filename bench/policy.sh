#!/usr/bin/env bash
# The pay-policy line at size, Release build: wall seconds, CPU seconds (user + system) and
# peak resident memory of `dorka curve --policy` (the summary, the chart, the workbook) beside
# the `dorka generate` that wrote the same file, on all cores, on two and on one (taskset).
# Two files: one whose line takes exactly 100,000 employees (the chart's own target: no slower
# than generate, 64 MiB at the most), and the file of a demo company of N employees. Writes
# bench/POLICY_RESULTS.md.
#   bench/policy.sh [EMPLOYEES]      the demo of the second file (default 1000000)
#   DORKA_BENCH_REPEATS=N            runs per measurement, in turns (default 3; medians reported)
#   DORKA_BENCH_POLICY_RESULTS=FILE  where the tables go (default bench/POLICY_RESULTS.md)
#   DORKA_BENCH_WORKBOOK=0           leaves the workbook out (about 40 s a run at 1M)
# The demo databases are cached in bench/data as bench/run.sh caches them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
employees=${1:-1000000}
repeats=${DORKA_BENCH_REPEATS:-3}
results=${DORKA_BENCH_POLICY_RESULTS:-$here/bench/POLICY_RESULTS.md}
seed=424242
demo_make=2  # as bench/run.sh
command -v /usr/bin/time >/dev/null || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "bench: needs taskset (package util-linux)" >&2; exit 1; }
./run.sh build >/dev/null
built_from="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- curve generate app bench ':!bench/POLICY_RESULTS.md' || echo ' (with uncommitted changes)')"
dorka=$here/build/release/app/dorka
data=$here/bench/data
mkdir -p "$data"
work=$(mktemp -d /tmp/dorka-policy.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
(cd "$work" && "$dorka" demo --database demo.db >/dev/null 2>&1)  # for its survey
survey=$work/encuesta.csv

database() { # database EMPLOYEES: the cached demo database
  local db=$data/demo$demo_make-$1-$seed.db
  if [ ! -f "$db" ]; then
    rm -f "$db.partial"
    "$dorka" make-demo --database "sqlite:$db.partial" --employees "$1" --seed "$seed" >/dev/null
    mv "$db.partial" "$db"
  fi
  echo "$db"
}
generate=(generate --cutoff 2026-12-31 --from 00 --to 99 --level-table 01 --level-var NIVEL
  --hay-var HAY --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020
  --vehicle SVEH:0030 --motorcycle SVEH:0040 --replace --quiet)
on_line() { # on_line FILE: the employees the line takes
  "$dorka" curve "$1" --policy 2>/dev/null | sed -n 's/^Empleados en la linea: \([0-9]*\);.*/\1/p'
}

# The demo whose file the line takes exactly 100,000 employees of: a demo of one employee more
# writes the same file and one line more, so the count is searched; the answer is cached.
target=100000
exact=$data/policy-exact-$target-$seed.txt
if [ ! -f "$exact" ]; then
  n=$((target * 11 / 10))
  for _ in $(seq 30); do
    "$dorka" "${generate[@]}" --database "sqlite:$(database "$n")" --output "$work/probe.txt" >/dev/null 2>&1
    got=$(on_line "$work/probe.txt")
    [ "$got" = "$target" ] && break
    step=$(((target - got) * n / got))
    [ "$step" = 0 ] && step=$((target > got ? 1 : -1))
    rm -f "$(database "$n")"
    n=$((n + step))
  done
  [ "$got" = "$target" ] || { echo "bench: no demo gives exactly $target employees on the line" >&2; exit 1; }
  echo "$n" >"$exact"
fi
exact_demo=$(cat "$exact")

# sample FILE CORES COMMAND...: runs the command once, appending "wall cpu peak-KiB" to FILE.
sample() {
  local file=$1 cores=$2; shift 2
  local prefix=() status=0
  [ "$cores" = all ] || prefix=(taskset -c "$cores")
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${prefix[@]}" "$@" >/dev/null 2>"$work/err" || status=$?
  # `curve` ends with status 1 when the file has lines with faults; anything else fails.
  [ "$status" -le 1 ] || { echo "bench: failed: $* ($(tail -1 "$work/err"))" >&2; exit 1; }
  tail -1 "$work/time" | awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' >>"$file"
}
median() { # median FILE COLUMN
  awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

{
  echo "# The pay-policy line at size"
  echo
  echo "Measured by \`bench/policy.sh\` at $built_from on $(nproc) cores ($(uname -m)), $(date -u +%Y-%m-%d),"
  echo "medians of $repeats runs taken in turns; the machine was shared with other builds, so"
  echo "CPU seconds (user + system) are the steadier figure. The ratio is to the wall time of"
  echo "\`dorka generate\` writing the same file on the same cores (\"0,1\" two cores, \"0\" one,"
  echo "by \`taskset\`). Peak memory is the resident set (\`/usr/bin/time %M\`). Every run is"
  echo "\`dorka curve FILE --policy --market encuesta.csv\` and what the row names."
  echo
} >"$results"

# table TITLE FILE DEMO RUN...: measures generate and each run (its words after the file;
# "-o NAME" writes NAME in the work folder) in turns on each set of cores.
table() {
  local title=$1 file=$2 demo=$3; shift 3
  local db runs=("$@") cores r i
  db=$(database "$demo")
  "$dorka" "${generate[@]}" --database "sqlite:$db" --output "$file" >/dev/null 2>&1
  local lines taken
  lines=$(($(wc -l <"$file") - 1))
  taken=$(on_line "$file")
  {
    echo "## $title"
    echo
    echo "Demo of $demo employees: $lines lines, $taken employees on the line, $(($(stat -c %s "$file") / 1048576)) MiB"
    echo
    echo "| command | cores | wall s | CPU s | x generate | peak MiB |"
    echo "|---|---|---:|---:|---:|---:|"
  } >>"$results"
  for cores in all 0,1 0; do
    rm -f "$work"/s-*
    for ((r = 0; r < repeats; r++)); do
      sample "$work/s-gen" "$cores" "$dorka" "${generate[@]}" --database "sqlite:$db" --output "$work/again.txt"
      for i in "${!runs[@]}"; do
        [ "$cores" != all ] && [[ ${runs[$i]} == *.xlsx* ]] && continue  # minutes each
        read -r -a words <<<"${runs[$i]}"
        sample "$work/s-$i" "$cores" "$dorka" curve "$file" --policy --market "$survey" "${words[@]}"
      done
    done
    local base
    base=$(median "$work/s-gen" 1)
    printf '| `generate` | %s | %s | %s | 1.00 | %.1f |\n' "$cores" "$base" "$(median "$work/s-gen" 2)" \
      "$(awk -v k="$(median "$work/s-gen" 3)" 'BEGIN {print k / 1024}')" >>"$results"
    for i in "${!runs[@]}"; do
      [ -f "$work/s-$i" ] || continue
      local shown=${runs[$i]//$work\//}
      printf '| `%s` | %s | %s | %s | %.2f | %.1f |\n' "${shown:-(summary)}" "$cores" \
        "$(median "$work/s-$i" 1)" "$(median "$work/s-$i" 2)" \
        "$(awk -v t="$(median "$work/s-$i" 1)" -v b="$base" 'BEGIN {print t / b}')" \
        "$(awk -v k="$(median "$work/s-$i" 3)" 'BEGIN {print k / 1024}')" >>"$results"
    done
  done
  echo >>"$results"
}

table "The chart at exactly $target employees" "$work/exacta.txt" "$exact_demo" \
  "-o $work/politica.svg" "-o $work/politica.png"
big_runs=("" "-o $work/politica.svg" "-o $work/politica.png")
[ "${DORKA_BENCH_WORKBOOK:-1}" != 0 ] && big_runs+=("-o $work/politica.xlsx")
table "Demo of $employees employees" "$work/curva.txt" "$employees" "${big_runs[@]}"
cat "$results"

#!/usr/bin/env bash
# Benchmark of the readers of a salary-curve file against the run that wrote it: on the file of
# a demo company of N employees, the time `dorka generate` took to write it, then `show --csv`,
# `curve --summary --csv`, the chart (`-o .svg`, `-o .png`), the workbook (`-o .xlsx`) and the
# comparison with an earlier period of the same company (`--compare`, its summary, its chart
# and its workbook), each as wall and CPU seconds, its ratio to the generate time and its peak
# resident memory, on all cores and on 2 and 1 (taskset); and LibreOffice headless converting
# the workbook of the first size. Writes bench/CURVE_RESULTS.md.
#   bench/curve.sh [SIZES...]       employees of the demo (default: 100000 1000000)
#   DORKA_BENCH_REPEATS=N           runs per measurement, in turns (default 3; medians reported)
#   DORKA_BENCH_CURVE_RESULTS=FILE  where the table goes (default bench/CURVE_RESULTS.md)
#   DORKA_BENCH_REFERENCE=DIR       an earlier build tree (DIR/app/dorka, DIR/lib): its workbook
#                                   converted by LibreOffice beside this one's, in turns
#   DORKA_BENCH_REFERENCE_NAME=TEXT what the reference is, for the table (default: DIR)
#   DORKA_BENCH_OFFICE_ONLY=1       only the LibreOffice measure, its table replacing the one
#                                   the results hold
# The demo databases are cached in bench/data, as bench/run.sh caches them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
sizes=("${@:-100000 1000000}")
read -r -a sizes <<<"${sizes[*]}"
repeats=${DORKA_BENCH_REPEATS:-3}
results=${DORKA_BENCH_CURVE_RESULTS:-$here/bench/CURVE_RESULTS.md}
reference=${DORKA_BENCH_REFERENCE:-}
seed=424242
command -v /usr/bin/time >/dev/null || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "bench: needs taskset (package util-linux)" >&2; exit 1; }
./run.sh build >/dev/null
built_from="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- curve generate app bench ':!bench/CURVE_RESULTS.md' || echo ' (with uncommitted changes)')"
dorka=$here/build/release/app/dorka
data=$here/bench/data
mkdir -p "$data"
work=$(mktemp -d /tmp/dorka-curve-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
generate_args=(--from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY
  --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030
  --motorcycle SVEH:0040 --replace --quiet)

# sample FILE COMMAND...: runs the command once, appending "wall user+system peak-KiB" to FILE.
sample() {
  local file=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { echo "bench: failed: $* ($(tail -1 "$work/err"))" >&2; exit 1; }
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time" >>"$file"
}
# median FILE COLUMN: the median of a column of the samples.
median() {
  awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

office_only=${DORKA_BENCH_OFFICE_ONLY:-}
[ -z "$office_only" ] || [ -f "$results" ] || { echo "bench: no $results to add to" >&2; exit 1; }
[ -n "$office_only" ] || {
  echo "# Readers of a salary-curve file against the run that wrote it"
  echo
  echo "Measured by \`bench/curve.sh\` at $built_from on $(nproc) cores ($(uname -m)), $(date -u +%Y-%m-%d),"
  echo "medians of $repeats runs taken in turns; the machine was shared with other builds, so"
  echo "CPU seconds (user + system) are the steadier figure. The ratio is to the wall time of"
  echo "\`dorka generate\` writing that same file (all cores). \"2 cores\" runs under"
  echo "\`taskset -c 0,1\`, \"1 core\" under \`taskset -c 0\`. Peak memory is the resident set"
  echo "(\`/usr/bin/time %M\`)."
  echo
} >"$results"

first_book=
for n in "${sizes[@]}"; do
  db=$data/demo-$n-$seed.db
  if [ ! -f "$db" ]; then
    echo "bench: building $db" >&2
    rm -f "$db.partial"
    "$dorka" make-demo --database "sqlite:$db.partial" --employees "$n" --seed "$seed" >/dev/null
    mv "$db.partial" "$db"
  fi
  now=$work/curva-$n.txt
  earlier=$work/curva-$n-anterior.txt
  if [ -n "$office_only" ]; then
    "$dorka" generate --database "sqlite:$db" --output "$now" --cutoff 2026-12-31 "${generate_args[@]}" >/dev/null
    "$dorka" curve "$now" -o "$work/c-$n.xlsx" >/dev/null
    [ -n "$first_book" ] || first_book=$work/c-$n.xlsx
    continue
  fi
  "$dorka" generate --database "sqlite:$db" --output "$earlier" --cutoff 2025-06-30 "${generate_args[@]}" >/dev/null
  lines=$(grep -c '' "$now" 2>/dev/null || true)
  names=(generate "show --csv" "curve --summary --csv" "curve -o .svg" "curve -o .png"
         "curve -o .xlsx" "curve --compare --summary --csv" "curve --compare -o .svg"
         "curve --compare -o .xlsx"
         "generate (2 cores)" "show --csv (2 cores)" "curve --summary --csv (2 cores)"
         "curve -o .svg (2 cores)" "curve -o .xlsx (2 cores)"
         "curve --compare --summary --csv (2 cores)" "curve --compare -o .svg (2 cores)"
         "curve --summary --csv (1 core)" "curve -o .svg (1 core)")
  two="taskset -c 0,1"
  commands=(
    "$dorka generate --database sqlite:$db --output $now --cutoff 2026-12-31 ${generate_args[*]}"
    "$dorka show $now --csv"
    "$dorka curve $now --summary --csv"
    "$dorka curve $now -o $work/c.svg"
    "$dorka curve $now -o $work/c.png"
    "$dorka curve $now -o $work/c-$n.xlsx"
    "$dorka curve $now --compare $earlier --summary --csv"
    "$dorka curve $now --compare $earlier -o $work/cc.svg"
    "$dorka curve $now --compare $earlier -o $work/cc.xlsx"
    "$two $dorka generate --database sqlite:$db --output $now --cutoff 2026-12-31 ${generate_args[*]}"
    "$two $dorka show $now --csv"
    "$two $dorka curve $now --summary --csv"
    "$two $dorka curve $now -o $work/c.svg"
    "$two $dorka curve $now -o $work/c-2.xlsx"
    "$two $dorka curve $now --compare $earlier --summary --csv"
    "$two $dorka curve $now --compare $earlier -o $work/cc.svg"
    "taskset -c 0 $dorka curve $now --summary --csv"
    "taskset -c 0 $dorka curve $now -o $work/c.svg")
  for ((r = 0; r < repeats; ++r)); do
    for i in "${!commands[@]}"; do
      read -r -a words <<<"${commands[$i]}"
      echo "bench: $n employees, ${names[$i]} ($((r + 1))/$repeats)" >&2
      sample "$work/samples-$n-$i" "${words[@]}"
    done
  done
  lines=$(grep -c '' "$now")
  generated=$(median "$work/samples-$n-0" 1)
  {
    echo "## Demo of $n employees: $lines lines, $(($(stat -c %s "$now") / 1048576)) MiB"
    echo
    echo "| command | wall s | CPU s | x generate | peak MiB |"
    echo "|---|---:|---:|---:|---:|"
    for i in "${!commands[@]}"; do
      wall=$(median "$work/samples-$n-$i" 1)
      cpu=$(median "$work/samples-$n-$i" 2)
      peak=$(median "$work/samples-$n-$i" 3)
      awk -v name="${names[$i]}" -v w="$wall" -v c="$cpu" -v g="$generated" -v p="$peak" \
        'BEGIN {printf "| `%s` | %.2f | %.2f | %.2f | %.1f |\n", name, w, c, w / g, p / 1024}'
    done
    echo
  } >>"$results"
  [ -n "$first_book" ] || first_book=$work/c-$n.xlsx
done

# LibreOffice headless opening the first size's workbook and drawing every sheet, each on one
# page of a PDF (the chart as a spreadsheet shows it), this build against the reference, in
# turns.
if command -v soffice >/dev/null && [ -n "$first_book" ]; then
  books=("$first_book")
  labels=("this build ($built_from)")
  if [ -n "$reference" ]; then
    reference=$(cd "$reference" && pwd)
    LD_LIBRARY_PATH="$reference/lib" "$reference/app/dorka" curve "$work/curva-${sizes[0]}.txt" \
      -o "$work/reference.xlsx" >/dev/null
    books+=("$work/reference.xlsx")
    labels+=("reference: ${DORKA_BENCH_REFERENCE_NAME:-$reference}")
  fi
  for ((r = 0; r < repeats; ++r)); do
    for i in "${!books[@]}"; do
      echo "bench: LibreOffice, ${labels[$i]} ($((r + 1))/$repeats)" >&2
      rm -rf "$work/lo-out"
      sample "$work/lo-$i" timeout 900 soffice "-env:UserInstallation=file://$work/lo-profile" \
        --headless --norestore --convert-to \
        'pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}}' \
        --outdir "$work/lo-out" "${books[$i]}"
    done
  done
  if [ -n "$office_only" ]; then  # the table of an earlier run is replaced
    sed -i '/^## LibreOffice headless/,$d' "$results"
  fi
  {
    echo "## LibreOffice headless opening the workbook of ${sizes[0]} employees"
    echo
    echo "Every sheet drawn on one PDF page each (\`--convert-to pdf\`, SinglePageSheets), the"
    echo "chart included; medians of $repeats runs in turns."
    echo
    echo "| workbook | wall s | CPU s | peak MiB |"
    echo "|---|---:|---:|---:|"
    for i in "${!books[@]}"; do
      awk -v name="${labels[$i]}" -v w="$(median "$work/lo-$i" 1)" -v c="$(median "$work/lo-$i" 2)" \
        -v p="$(median "$work/lo-$i" 3)" 'BEGIN {printf "| %s | %.2f | %.2f | %.1f |\n", name, w, c, p / 1024}'
    done
    echo
  } >>"$results"
fi
echo "bench: results in $results" >&2

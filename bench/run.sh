#!/usr/bin/env bash
# Benchmark: dorka generate against the baseline (one joining statement run by the engine's own
# client, output to a file), on SQLite and on a throw-away PostgreSQL cluster, for 10k, 100k and
# 1M employees. Writes bench/RESULTS.md.
#   bench/run.sh [SIZES...]      (default: 10000 100000 1000000)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
sizes=("${@:-10000 100000 1000000}")
read -r -a sizes <<<"${sizes[*]}"
repeats=${DORKA_BENCH_REPEATS:-5}
seed=424242

command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }; }
./run.sh build >/dev/null
dorka=$here/build/release/app/dorka
data=$here/bench/data
mkdir -p "$data"
work=$(mktemp -d /tmp/dorka-bench.XXXXXX)
pgdir=$(mktemp -d /tmp/dorka-bench-pg.XXXXXX)
trap '"$here/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$pgdir" "$work"' EXIT
pgurl=$("$here/scripts/pg-cluster.sh" start "$pgdir")
pghost=$(sed -E 's/.*host=([^&]*).*/\1/' <<<"$pgurl")
pgport=$(sed -E 's/.*port=([0-9]+).*/\1/' <<<"$pgurl")
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
chmod 777 "$work"

sed 's/@REAL@/REAL/' bench/baseline.sql.in | grep -v '^--' >"$work/baseline-sqlite.sql"
sed 's/@REAL@/DOUBLE PRECISION/' bench/baseline.sql.in | grep -v '^--' | tr '\n' ' ' >"$work/baseline-pg.sql"

# measure LABEL COMMAND...: median wall seconds and the peak resident set of $repeats runs.
measure() {
  local times=() rss=() i
  for ((i = 0; i < repeats; i++)); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
      { cat "$work/stderr" >&2; return 1; }
    read -r t m <"$work/time"
    times+=("$t"); rss+=("$m")
  done
  local mt mr
  mt=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((repeats + 1) / 2))p")
  mr=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  echo "$mt $mr"
}

generate_args=(--cutoff 2026-12-31 --from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY
  --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030
  --motorcycle SVEH:0040 --replace --quiet)

rows=()
for n in "${sizes[@]}"; do
  db=$data/demo-$n-$seed.db
  if [ ! -f "$db" ]; then
    echo "bench: building $db" >&2
    "$dorka" make-demo --database "sqlite:$db.partial" --employees "$n" --seed "$seed" >/dev/null
    mv "$db.partial" "$db"
  fi
  pgdb=demo_$n
  as_pg psql -h "$pghost" -p "$pgport" -U postgres -qc "CREATE DATABASE $pgdb" postgres
  pgdburl="postgresql://postgres@/$pgdb?host=$pghost&port=$pgport"
  "$dorka" make-demo --database "$pgdburl" --employees "$n" --seed "$seed" >/dev/null
  as_pg psql -h "$pghost" -p "$pgport" -U postgres -qc "VACUUM ANALYZE" "$pgdb"

  out=$work/out.txt
  read -r g_t g_m < <(measure "$dorka" generate --database "sqlite:$db" --output "$out" "${generate_args[@]}")
  lines=$(($(stat -c %s "$out") / 521))
  read -r b_t b_m < <(measure sh -c "sqlite3 -readonly '$db' <'$work/baseline-sqlite.sql' >'$work/base.txt'")
  rows+=("SQLite|$n|$lines|$g_t|$g_m|$b_t|$b_m")

  read -r g_t g_m < <(measure "$dorka" generate --database "$pgdburl" --output "$out" "${generate_args[@]}")
  read -r b_t b_m < <(measure as_pg psql -h "$pghost" -p "$pgport" -U postgres -qX "$pgdb" \
    -c "\\copy ($(cat "$work/baseline-pg.sql")) to '$work/base-pg.txt'")
  rows+=("PostgreSQL|$n|$lines|$g_t|$g_m|$b_t|$b_m")
done

{
  echo "# Benchmark results"
  echo
  echo "Measured by \`bench/run.sh\` on $(date -u +%Y-%m-%d), commit $(git rev-parse --short HEAD),"
  echo "$(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB memory. Median wall time of $repeats runs; peak"
  echo "resident memory of the process (\`/usr/bin/time\`); the baseline is one joining statement run by"
  echo "the engine's own client (\`sqlite3\`, \`psql \\copy\`) writing the raw values to a file."
  echo
  echo "| engine | employees | lines | dorka s | lines/s | dorka MiB | baseline s | ratio |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for r in "${rows[@]}"; do
    IFS='|' read -r e n l gt gm bt bm <<<"$r"
    awk -v e="$e" -v n="$n" -v l="$l" -v gt="$gt" -v gm="$gm" -v bt="$bt" 'BEGIN {
      printf "| %s | %d | %d | %.2f | %.0f | %.1f | %.2f | %.2f |\n", e, n, l, gt, (gt > 0 ? l / gt : 0), gm / 1024, bt, (bt > 0 ? gt / bt : 0) }'
  done
} >bench/RESULTS.md
cat bench/RESULTS.md

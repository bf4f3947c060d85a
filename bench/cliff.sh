#!/usr/bin/env bash
# Benchmark: employees whose latest salary only the engine can choose (two salary rows without a
# date, of different amounts) are built on the run's own thread. Measured on the demo company
# of N employees (SQLite) with such employees at 1 %, at 0.1 %, and one in the middle, against
# the same company without them: dorka generate on all cores, the runs taking turns. Each of
# these employees' two rows hold its latest salary and that plus a millionth, so every line, and
# the whole file, is the one of the company without them.
#   bench/cliff.sh [N]             (default 100000)
#   DORKA_BENCH_REPEATS=N          runs per database (default 5; the median is reported)
#   DORKA_BENCH_RESULTS=FILE       where the table goes (default bench/CLIFF.md)
#   DORKA_BENCH_DORKA=FILE         the dorka to measure (default build/release/app/dorka, built)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
n=${1:-100000}
repeats=${DORKA_BENCH_REPEATS:-5}
results=${DORKA_BENCH_RESULTS:-$here/bench/CLIFF.md}
seed=424242
target=1.15
checksums=$here/bench/checksums
command -v /usr/bin/time >/dev/null || { echo "cliff: needs /usr/bin/time (package time)" >&2; exit 1; }
if [ -n "${DORKA_BENCH_DORKA:-}" ]; then
  dorka=$DORKA_BENCH_DORKA
else
  ./run.sh build >/dev/null
  dorka=$here/build/release/app/dorka
fi
built_from="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- suite generate app || echo ' (with uncommitted changes)')"
data=$here/bench/data
mkdir -p "$data"
work=$(mktemp -d /tmp/dorka-cliff.XXXXXX)
trap 'rm -rf "$work"' EXIT

base=$data/demo-$n-$seed.db
if [ ! -f "$base" ]; then
  echo "cliff: building $base" >&2
  rm -f "$base.partial"
  "$dorka" make-demo --database "sqlite:$base.partial" --employees "$n" --seed "$seed" >/dev/null
  mv "$base.partial" "$base"
fi

# cliff_db NAME CONDITION: a copy of the company where the employees whose place in employee
# order (from 1) meets CONDITION have two undated salary rows instead of their history.
cliff_db() {
  local db=$work/$1.db
  cp "$base" "$db"
  sqlite3 "$db" <<EOF
CREATE TEMP TABLE chosen AS
  SELECT EMPLEADO FROM (SELECT EMPLEADO, ROW_NUMBER() OVER (ORDER BY EMPLEADO) AS n FROM EMP)
  WHERE $2;
CREATE TEMP TABLE latest AS
  SELECT c.EMPLEADO, (SELECT SALARIO FROM HSL h WHERE h.EMPLEADO = c.EMPLEADO
                      ORDER BY FECHA DESC LIMIT 1) AS S FROM chosen c;
DELETE FROM HSL WHERE EMPLEADO IN (SELECT EMPLEADO FROM latest WHERE S IS NOT NULL);
INSERT INTO HSL SELECT EMPLEADO, NULL, S FROM latest WHERE S IS NOT NULL;
INSERT INTO HSL SELECT EMPLEADO, NULL, S + 0.000001 FROM latest WHERE S IS NOT NULL;
EOF
  echo "$db"
}

# guess_db NAME: a copy of the company where, in employee order, every other employee's cost
# centre is a 12-character code and the one before it has that code with a letter after it
# (1,000 such pairs, each code with a row of its own in CCO). The cost-centre cache keeps 12
# characters, so the second of each pair fetches nothing and keeps the first's row: a worker's
# guess of a chunk's start from the employee before it alone fetches the other row, and the
# run's thread builds that chunk again. The file is its own, the same on all cores and alone.
guess_db() {
  local db=$work/$1.db
  cp "$base" "$db"
  sqlite3 "$db" <<EOF
CREATE TEMP TABLE placed AS
  SELECT EMPLEADO, ROW_NUMBER() OVER (ORDER BY EMPLEADO) - 1 AS n FROM EMP;
CREATE INDEX temp.placed_employee ON placed (EMPLEADO);
UPDATE EMP SET CCOSTO = (SELECT printf('CC%010d', (n / 2) % 1000) || CASE WHEN n % 2 = 0 THEN 'A' ELSE '' END
                         FROM placed p WHERE p.EMPLEADO = EMP.EMPLEADO);
WITH RECURSIVE j(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM j WHERE v < 999)
INSERT INTO CCO SELECT printf('CC%010d', v) || 'A', 'Centro ' || v || ' A', 'PEP-A' FROM j
  UNION ALL SELECT printf('CC%010d', v), 'Centro ' || v, 'PEP-B' FROM j;
EOF
  echo "$db"
}

generate_args=(--cutoff 2026-12-31 --from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY
  --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030
  --motorcycle SVEH:0040 --replace --quiet)

names=(without one-in-the-middle 0.1% 1% "cut codes (guesses wrong)")
dbs=("$base"
  "$(cliff_db middle "n = $((n / 2))")"
  "$(cliff_db permille "n % 1000 = 500")"
  "$(cliff_db percent "n % 100 = 50")"
  "$(guess_db guess)")
guess=4
counts=()
for db in "${dbs[@]:0:$guess}"; do
  counts+=("$(sqlite3 "$db" "SELECT COUNT(*) FROM (SELECT EMPLEADO FROM HSL WHERE FECHA IS NULL GROUP BY EMPLEADO HAVING COUNT(*) = 2)")")
done
counts+=("$(sqlite3 "${dbs[$guess]}" "SELECT COUNT(*) FROM EMP WHERE length(CCOSTO) = 12")")

# One uncounted run of each (the page cache), then the runs in turns: wall, user and system
# seconds of each.
for i in "${!dbs[@]}"; do
  : >"$work/times-$i"
  "$dorka" generate --database "sqlite:${dbs[$i]}" --output "$work/out-$i.txt" "${generate_args[@]}" >/dev/null
done
for ((r = 0; r < repeats; r++)); do
  for i in "${!dbs[@]}"; do
    /usr/bin/time -f '%e %U %S' -a -o "$work/times-$i" \
      "$dorka" generate --database "sqlite:${dbs[$i]}" --output "$work/out-$i.txt" "${generate_args[@]}" >/dev/null
  done
done
# The same bytes: every file is the company's without the undated rows, on all cores and with
# every line built on the run's thread; and the one bench/checksums lists for the size.
for i in "${!dbs[@]}"; do
  expected=$work/out-0.txt
  [ "$i" -eq "$guess" ] && expected=$work/alone-first.txt &&
    DORKA_WORKERS=0 "$dorka" generate --database "sqlite:${dbs[$i]}" --output "$expected" "${generate_args[@]}" >/dev/null
  cmp -s "$expected" "$work/out-$i.txt" || { echo "cliff: the file of ${names[$i]} differs" >&2; exit 1; }
  DORKA_WORKERS=0 "$dorka" generate --database "sqlite:${dbs[$i]}" --output "$work/alone.txt" "${generate_args[@]}" >/dev/null
  cmp -s "$expected" "$work/alone.txt" || { echo "cliff: ${names[$i]} differs on one thread" >&2; exit 1; }
done
sum=$(sha256sum "$work/out-0.txt" | cut -d' ' -f1)
listed=$(awk -v n="$n" -v s="$seed" '$1 == n && $2 == s {print $3}' "$checksums")
[ -z "$listed" ] || [ "$listed" = "$sum" ] || { echo "cliff: the file of $n employees is not the one bench/checksums lists" >&2; exit 1; }

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
{
  echo "# Employees only the engine can order"
  echo
  echo "Measured by \`bench/cliff.sh $n\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $built_from, $(nproc) cores"
  echo "(a machine shared with other builds: the databases take turns, $repeats runs each after one"
  echo "uncounted run; medians). SQLite, the demo company of $n employees; in each copy the employees"
  echo "named have two salary rows without a date instead of their history, so only the engine can say"
  echo "which is the latest: the run's own thread builds each of them, and the workers the rest. Every"
  echo "file is the company's own ($([ -n "$listed" ] && echo "the one bench/checksums lists" || echo "no checksum listed for $n")), on all cores and on one thread."
  echo "In the last copy no employee needs the engine, but every other one has a cost-centre code"
  echo "equal to the one before it cut to 12 characters, which is what the cost-centre cache keeps:"
  echo "it keeps the row fetched for the one before, so a worker's guess of a chunk's start from the"
  echo "employee before the chunk alone is wrong when that employee is the second of a pair, and the"
  echo "run's thread builds the chunk again (that file is its own, the same on all cores and alone)."
  echo
  echo "| company | such employees | wall s | CPU s (user + system) | wall / without |"
  echo "|---|---:|---:|---:|---:|"
  for i in "${!dbs[@]}"; do
    wall=$(awk '{print $1}' "$work/times-$i" | median)
    cpu=$(awk '{print $2 + $3}' "$work/times-$i" | median)
    [ "$i" -eq 0 ] && base_wall=$wall
    awk -v name="${names[$i]}" -v c="${counts[$i]}" -v w="$wall" -v u="$cpu" -v b="$base_wall" \
      'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f |\n", name, c, w, u, w / b }'
  done
  echo
  echo "## Target"
  echo
  for i in 1 2 3 "$guess"; do
    wall=$(awk '{print $1}' "$work/times-$i" | median)
    awk -v name="${names[$i]}" -v w="$wall" -v b="$base_wall" -v t="$target" \
      'BEGIN { printf "- %s: %.2f x the time without them (target <= %.2f): %s\n", name, w / b, t, (w <= t * b ? "met" : "**missed**") }'
  done
} >"$results"
cat "$results"

#!/usr/bin/env bash
# Benchmark: dorka generate against the baseline (one joining statement run by the engine's own
# client, output to a file), on SQLite and on a throw-away PostgreSQL cluster, for 10k, 100k and
# 1M employees. Writes bench/RESULTS.md.
#   bench/run.sh [SIZES...]      (default: 10000 100000 1000000)
#   DORKA_BENCH_REPEATS=N        runs per measurement (default 5; the median is reported)
#   DORKA_BENCH_RESULTS=FILE     where the table goes (default bench/RESULTS.md)
# The demo databases are cached in bench/data (SQLite files, and PostgreSQL dumps restored into
# the throw-away cluster), keyed by size and seed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
sizes=("${@:-10000 100000 1000000}")
read -r -a sizes <<<"${sizes[*]}"
repeats=${DORKA_BENCH_REPEATS:-5}
results=${DORKA_BENCH_RESULTS:-$here/bench/RESULTS.md}
seed=424242
pgbin=/usr/lib/postgresql/15/bin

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
# The cluster trusts local connections: the clients run as this user, connected as postgres.
pg=(-h "$pghost" -p "$pgport" -U postgres -X -q -v ON_ERROR_STOP=1)
chmod 777 "$work"

sed 's/@REAL@/REAL/' bench/baseline.sql.in | grep -v '^--' >"$work/baseline-sqlite.sql"
sed 's/@REAL@/DOUBLE PRECISION/' bench/baseline.sql.in | grep -v '^--' | tr '\n' ' ' >"$work/baseline-pg.sql"

# run_timed FILE COMMAND...: runs the command once, its wall seconds and peak resident set (KiB)
# appended to FILE. It must succeed.
run_timed() {
  local file=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; return 1; }
  cat "$work/time" >>"$file"
}

# summary FILE: the median wall seconds and the largest peak resident set of the runs in FILE.
summary() {
  local mt mr n
  n=$(wc -l <"$1")
  mt=$(awk '{print $1}' "$1" | sort -n | sed -n "$(((n + 1) / 2))p")
  mr=$(awk '{print $2}' "$1" | sort -n | tail -1)
  echo "$mt $mr"
}

# measure_pair "A..." "B...": the median wall seconds and largest peak resident set (KiB) of
# $repeats runs of each command, after one uncounted run of each (it brings the database into the
# page cache). Their runs take turns, so that what slows the machine down for a while (other
# programs, the page cache) falls on both alike. Prints A's figures, then B's, on one line.
measure_pair() {
  : >"$work/runs-a"
  : >"$work/runs-b"
  sh -c "$1" >/dev/null 2>&1 || { echo "bench: failed: $1" >&2; sh -c "$1" >&2; return 1; }
  sh -c "$2" >/dev/null 2>&1 || { echo "bench: failed: $2" >&2; sh -c "$2" >&2; return 1; }
  for ((i = 0; i < repeats; i++)); do
    run_timed "$work/runs-a" sh -c "exec $1"
    run_timed "$work/runs-b" sh -c "exec $2"
  done
  echo "$(summary "$work/runs-a") $(summary "$work/runs-b")"
}

# check_file FILE FIRST: every line 519 characters and CR LF; the sequence numbers (the first
# column, 6 characters) count from FIRST and wrap in 16 bits. Prints the number of lines.
check_file() {
  python3 - "$1" "$2" <<'EOF'
import sys
path, first = sys.argv[1], int(sys.argv[2])
lines = 0
rest = b''
with open(path, 'rb') as f:
    while True:
        chunk = f.read(1 << 24)
        if not chunk:
            break
        parts = (rest + chunk).split(b'\r\n')
        rest = parts.pop()
        for line in parts:
            assert len(line) == 519, f'line {lines + 1} is {len(line)} characters, not 519'
            expected = (first + lines) % 65536
            shown = line[:6].decode('ascii').strip().replace(',', '')  # 1,000
            assert shown == str(expected) or (expected == 0 and shown == ''), \
                f'line {lines + 1}: sequence {shown!r}, expected {expected}'
            lines += 1
assert rest == b'', 'the file does not end with CR LF'
assert lines > 0, 'no lines'
print(lines)
EOF
}

generate_args=(--cutoff 2026-12-31 --from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY
  --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030
  --motorcycle SVEH:0040 --replace --quiet)

rows=()
for n in "${sizes[@]}"; do
  db=$data/demo-$n-$seed.db
  if [ ! -f "$db" ]; then
    echo "bench: building $db" >&2
    rm -f "$db.partial"
    "$dorka" make-demo --database "sqlite:$db.partial" --employees "$n" --seed "$seed" >/dev/null
    mv "$db.partial" "$db"
  fi
  pgdb=demo_$n
  pgdump=$data/demo-$n-$seed.pgdump
  psql "${pg[@]}" -c "CREATE DATABASE $pgdb" postgres
  pgdburl="postgresql://postgres@/$pgdb?host=$pghost&port=$pgport"
  if [ -f "$pgdump" ]; then
    "$pgbin/pg_restore" -h "$pghost" -p "$pgport" -U postgres -d "$pgdb" "$pgdump"
  else
    echo "bench: building PostgreSQL $pgdb" >&2
    "$dorka" make-demo --database "$pgdburl" --employees "$n" --seed "$seed" >/dev/null
    "$pgbin/pg_dump" -h "$pghost" -p "$pgport" -U postgres -Fc -f "$pgdump.partial" "$pgdb"
    mv "$pgdump.partial" "$pgdump"
  fi
  psql "${pg[@]}" -c "VACUUM ANALYZE" "$pgdb"

  echo "bench: $n employees, SQLite" >&2
  out=$work/out-sqlite.txt
  measured=$(measure_pair \
    "'$dorka' generate --database 'sqlite:$db' --output '$out' ${generate_args[*]}" \
    "sqlite3 -readonly '$db' <'$work/baseline-sqlite.sql' >'$work/base.txt'")
  read -r g_t g_m b_t b_m <<<"$measured"
  lines=$(check_file "$out" 1)
  base_lines=$(wc -l <"$work/base.txt")
  rows+=("SQLite|$n|$lines|$g_t|$g_m|$b_t|$b_m|$base_lines")

  echo "bench: $n employees, PostgreSQL" >&2
  outpg=$work/out-pg.txt
  printf '%s\n' "\\copy ($(cat "$work/baseline-pg.sql")) to '$work/base-pg.txt'" >"$work/baseline-pg.psql"
  measured=$(measure_pair \
    "'$dorka' generate --database '$pgdburl' --output '$outpg' ${generate_args[*]}" \
    "psql ${pg[*]} -f '$work/baseline-pg.psql' $pgdb")
  read -r g_t g_m b_t b_m <<<"$measured"
  # The same company on both engines gives the same bytes.
  cmp -s "$out" "$outpg" || { echo "bench: the SQLite and PostgreSQL files of $n employees differ" >&2; exit 1; }
  base_lines=$(wc -l <"$work/base-pg.txt")
  rows+=("PostgreSQL|$n|$lines|$g_t|$g_m|$b_t|$b_m|$base_lines")

  # The look-ups served key by key (no bulk reading) write the very same bytes.
  if [ "$n" -le 100000 ]; then
    DORKA_LOOKUPS=per-key "$dorka" generate --database "sqlite:$db" --output "$work/per-key.txt" "${generate_args[@]}"
    cmp -s "$out" "$work/per-key.txt" || { echo "bench: the key-by-key file of $n employees differs" >&2; exit 1; }
  fi
  psql "${pg[@]}" -c "DROP DATABASE $pgdb" postgres
done

# The dialog's "Aceptar" over 100,000 employees, offscreen, when the build has the measuring tool,
# taking turns with the command line over the same database.
dialog_row=""
if [ -x "$here/build/release/bench/dialog_accept" ] && [ -f "$data/demo-100000-$seed.db" ]; then
  dialog_db=$data/demo-100000-$seed.db
  measured=$(QT_QPA_PLATFORM=offscreen measure_pair \
    "'$here/build/release/bench/dialog_accept' 'sqlite:$dialog_db' '$work/dialog.txt'" \
    "'$dorka' generate --database 'sqlite:$dialog_db' --output '$work/command.txt' ${generate_args[*]}")
  read -r d_t d_m c_t _ <<<"$measured"
  cmp -s "$work/dialog.txt" "$work/command.txt" ||
    { echo "bench: the dialog's file and the command line's differ" >&2; exit 1; }
  dialog_row="$d_t|$d_m|$c_t"
fi

{
  echo "# Benchmark results"
  echo
  echo "Measured by \`bench/run.sh${*:+ $*}\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- suite generate dialog app bench ':!bench/RESULTS.md' || echo ' (with uncommitted changes)'),"
  echo "$(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)), $(free -g | awk '/Mem:/ {print $2}') GiB memory, SQLite $(sqlite3 --version | cut -d' ' -f1), PostgreSQL $(psql --version | awk '{print $3}') (local socket)."
  echo "Median wall time of $repeats runs, dorka's and the baseline's taking turns after one uncounted"
  echo "run of each; peak resident memory of the process (\`/usr/bin/time\`, largest of the runs); the"
  echo "baseline is one joining statement run by the engine's own client (\`sqlite3\`, \`psql \\copy\`)"
  echo "writing the raw values to a file; ratio = dorka / baseline."
  echo "Every file was checked: 519 characters a line, CR LF, sequence numbers wrapping in 16 bits,"
  echo "the same bytes on both engines, and (up to 100,000) the same bytes with look-ups key by key."
  echo
  echo "| engine | employees | lines | dorka s | lines/s | dorka MiB | baseline s | baseline rows/s | baseline MiB | ratio |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for r in "${rows[@]}"; do
    IFS='|' read -r e n l gt gm bt bm bl <<<"$r"
    awk -v e="$e" -v n="$n" -v l="$l" -v gt="$gt" -v gm="$gm" -v bt="$bt" -v bm="$bm" -v bl="$bl" 'BEGIN {
      printf "| %s | %d | %d | %.2f | %.0f | %.1f | %.2f | %.0f | %.1f | %.2f |\n", e, n, l, gt, (gt > 0 ? l / gt : 0), gm / 1024, bt, (bt > 0 ? bl / bt : 0), bm / 1024, (bt > 0 ? gt / bt : 0) }'
  done
  echo
  echo "## Targets"
  echo
  printf '%s\n' "${rows[@]}" | awk -F'|' -v dialog="$dialog_row" '
    { t[$1 "|" $2] = $4; m[$1 "|" $2] = $5; r[$1 "|" $2] = ($6 > 0 ? $4 / $6 : 0) }
    function verdict(ok) { return ok ? "met" : "**missed**" }
    END {
      k = "SQLite|100000"; if (k in t) printf "- SQLite, 100,000: ratio %.2f (target <= 1.5): %s\n", r[k], verdict(r[k] <= 1.5)
      k = "PostgreSQL|100000"; if (k in t) printf "- PostgreSQL, 100,000: ratio %.2f (target <= 2): %s\n", r[k], verdict(r[k] <= 2)
      # The command line loads no Qt for this job (the window and the charts are loaded to draw).
      k = "SQLite|100000"; if (k in t) printf "- SQLite, 100,000: peak memory of dorka generate %.1f MiB (target <= 16): %s\n", m[k] / 1024, verdict(m[k] <= 16384)
      k = "PostgreSQL|100000"; if (k in t) printf "- PostgreSQL, 100,000: peak memory of dorka generate %.1f MiB (target <= 16): %s\n", m[k] / 1024, verdict(m[k] <= 16384)
      split("SQLite PostgreSQL", engines, " ")
      for (i = 1; i <= 2; i++) {
        e = engines[i]; a = e "|100000"; b = e "|1000000"
        if ((a in t) && (b in t)) {
          printf "- %s memory at 1,000,000: %.1f MiB (target <= 64 and <= 1.2 x %.1f = %.1f): %s\n", e, m[b] / 1024, m[a] / 1024, 1.2 * m[a] / 1024, verdict(m[b] <= 65536 && m[b] <= 1.2 * m[a])
          printf "- %s growth 100,000 -> 1,000,000: %.2f x (target <= 11): %s\n", e, (t[a] > 0 ? t[b] / t[a] : 0), verdict(t[b] <= 11 * t[a])
        }
      }
      if (dialog != "") {
        split(dialog, d, "|")
        printf "- Dialog \"Aceptar\", 100,000 (SQLite, offscreen): %.2f s against %.2f s for the command line in turns with it, %.2f x (target <= 1.2): %s\n", d[1], d[3], (d[3] > 0 ? d[1] / d[3] : 0), verdict(d[1] <= 1.2 * d[3])
      } else {
        print "- Dialog \"Aceptar\": not measured by this harness (no offscreen measuring tool in the build)."
      }
    }'
} >"$results"
cat "$results"

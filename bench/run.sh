#!/usr/bin/env bash
# Benchmark: dorka generate against the engine's own export of the same join (one statement run
# by sqlite3, or by psql \copy with jit off, output to a file) and against the read floor (the
# statements of the run replayed and stepped, nothing built, then the file's bytes written), on
# SQLite and on a throw-away PostgreSQL cluster. Writes bench/RESULTS.md with every target.
#   bench/run.sh [SIZES...]        (default: 10000 100000 1000000)
#   DORKA_BENCH_REPEATS=N          runs per measurement (default 5; the median is reported)
#   DORKA_BENCH_RESULTS=FILE       where the table goes (default bench/RESULTS.md)
#   DORKA_BENCH_REFERENCE=DIR      an earlier build (DIR/dorka, and DIR/libdorka.so when it has
#                                  one): measured beside this one on two cores, and its files
#                                  must have the same bytes
#   DORKA_BENCH_TWO_CORES=LIST     the two cores of that measure (default the last two usable;
#                                  taskset's list)
#   DORKA_BENCH_ONE_CORE=N         the core of the one-core measure (default the last usable)
# The demo databases are cached in bench/data (SQLite files, and PostgreSQL dumps restored into
# the throw-away cluster), keyed by size and seed. bench/checksums holds the SHA-256 of each
# size's file: a file that differs fails the benchmark, a size not listed yet is added.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
sizes=("${@:-10000 100000 1000000}")
read -r -a sizes <<<"${sizes[*]}"
repeats=${DORKA_BENCH_REPEATS:-5}
results=${DORKA_BENCH_RESULTS:-$here/bench/RESULTS.md}
reference=${DORKA_BENCH_REFERENCE:-}
# The last cores this process may use: core 0 takes more of the system's own work (interrupts,
# timers), which made its one-core rows the noisiest.
usable_cores=()
IFS=, read -r -a ranges <<<"$(taskset -pc $$ | sed 's/.*: //')"
for range in "${ranges[@]}"; do
  if [[ $range == *-* ]]; then
    for ((core = ${range%-*}; core <= ${range#*-}; core++)); do usable_cores+=("$core"); done
  else
    usable_cores+=("$range")
  fi
done
last_core=${usable_cores[-1]}
before_last=$last_core
[ ${#usable_cores[@]} -ge 2 ] && before_last=${usable_cores[-2]}
two_cores=${DORKA_BENCH_TWO_CORES:-$before_last,$last_core}
one_core=${DORKA_BENCH_ONE_CORE:-$last_core}
# "Not slower on two cores": within the spread of two identical builds measured in turns
# (0.97 to 1.08 with 3 runs each on this machine).
two_core_tolerance=1.05
checksums=$here/bench/checksums
seed=424242
# The demo company's make: a change of what make-demo writes takes a new number, so that no
# database cached by an earlier make is measured (or checked against the new checksums).
demo_make=2
pgbin=/usr/lib/postgresql/15/bin

command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }; }
command -v taskset >/dev/null || { echo "bench: needs taskset (package util-linux)" >&2; exit 1; }
if [ -n "$reference" ]; then
  reference=$(cd "$reference" && pwd)
  [ -x "$reference/dorka" ] || { echo "bench: no dorka in DORKA_BENCH_REFERENCE=$reference" >&2; exit 1; }
fi
./run.sh build >/dev/null
# What was built, before anything can change while the benchmark runs.
built_from="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- suite generate dialog app bench ':!bench/RESULTS.md' ':!bench/checksums' || echo ' (with uncommitted changes)')"
dorka=$here/build/release/app/dorka
floor=$here/build/release/bench/read_floor
data=$here/bench/data
mkdir -p "$data"
touch "$checksums"
work=$(mktemp -d /tmp/dorka-bench.XXXXXX)
pgdir=$(mktemp -d /tmp/dorka-bench-pg.XXXXXX)
trap '"$here/scripts/pg-cluster.sh" stop "$pgdir"; rm -rf "$pgdir" "$work"' EXIT
pgurl=$("$here/scripts/pg-cluster.sh" start "$pgdir")
pghost=$(sed -E 's/.*host=([^&]*).*/\1/' <<<"$pgurl")
pgport=$(sed -E 's/.*port=([0-9]+).*/\1/' <<<"$pgurl")
postmaster=$(head -1 "$pgdir/data/postmaster.pid")
all_cores=$(taskset -pc $$ | sed 's/.*: //')
# The cluster trusts local connections: the clients run as this user, connected as postgres.
# The export runs with jit off, as dorka's sessions do: compiling the join costs it seconds.
pg=(-h "$pghost" -p "$pgport" -U postgres -X -q -v ON_ERROR_STOP=1)
chmod 777 "$work"

# A command on two cores, the database server's new sessions too (they are forked by the
# postmaster, whose cores they inherit), as on a two-core machine.
cat >"$work/two-cores" <<EOF
#!/bin/sh
taskset -pc '$two_cores' $postmaster >/dev/null
taskset -c '$two_cores' "\$@"
status=\$?
taskset -pc '$all_cores' $postmaster >/dev/null
exit \$status
EOF
chmod +x "$work/two-cores"
sed "s/'$two_cores'/'$one_core'/g" "$work/two-cores" >"$work/one-core"
chmod +x "$work/one-core"
# The four streams of a run (the employees and the three tables read in employee order) read at
# once by four processes, each stepping one alone and building nothing: what reading them costs
# when nothing else waits. Arguments: the floor's log and the database.
cat >"$work/four-streams" <<FOUR
#!/bin/sh
'$floor' replay "\$1" "\$2" --stream 0 >/dev/null & a=\$!
'$floor' replay "\$1" "\$2" --stream 1 >/dev/null & b=\$!
'$floor' replay "\$1" "\$2" --stream 2 >/dev/null & c=\$!
'$floor' replay "\$1" "\$2" --stream 3 >/dev/null & d=\$!
status=0
for pid in \$a \$b \$c \$d; do wait \$pid || status=1; done
exit \$status
FOUR
chmod +x "$work/four-streams"
# The reference build, which finds its own library first.
cat >"$work/reference" <<EOF
#!/bin/sh
LD_LIBRARY_PATH='$reference' exec '$reference/dorka' "\$@"
EOF
chmod +x "$work/reference"

sed 's/@REAL@/REAL/' bench/baseline.sql.in | grep -v '^--' >"$work/baseline-sqlite.sql"
sed 's/@REAL@/DOUBLE PRECISION/' bench/baseline.sql.in | grep -v '^--' | tr '\n' ' ' >"$work/baseline-pg.sql"

# run_timed FILE COMMAND...: runs the command once, its wall seconds, peak resident set (KiB) and
# user and system CPU seconds appended to FILE. It must succeed.
run_timed() {
  local file=$1
  shift
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; return 1; }
  cat "$work/time" >>"$file"
}

# summary FILE: the median wall seconds, the largest peak resident set and the median CPU seconds
# (user and system) of the runs in FILE.
summary() {
  local mt mr mc n
  n=$(wc -l <"$1")
  mt=$(awk '{print $1}' "$1" | sort -n | sed -n "$(((n + 1) / 2))p")
  mr=$(awk '{print $2}' "$1" | sort -n | tail -1)
  mc=$(awk '{print $3 + $4}' "$1" | sort -n | sed -n "$(((n + 1) / 2))p")
  echo "$mt $mr $mc"
}

# measure COMMAND...: the median wall seconds and largest peak resident set (KiB) of $repeats
# runs of each command, after one uncounted run of each (it brings the database into the page
# cache). Their runs take turns, so that what slows the machine down for a while (other
# programs, the page cache) falls on all alike. Prints "seconds KiB CPU-seconds" of each, on one
# line.
measure() {
  local c i line=""
  for ((c = 1; c <= $#; c++)); do
    : >"$work/runs-$c"
    sh -c "${!c}" >/dev/null 2>&1 || { echo "bench: failed: ${!c}" >&2; sh -c "${!c}" >&2; return 1; }
  done
  for ((i = 0; i < repeats; i++)); do
    for ((c = 1; c <= $#; c++)); do
      run_timed "$work/runs-$c" sh -c "exec ${!c}"
    done
  done
  for ((c = 1; c <= $#; c++)); do line+="$(summary "$work/runs-$c") "; done
  echo "$line"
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

# same_bytes A B WHAT: the two files are identical, or the benchmark fails naming WHAT.
same_bytes() {
  cmp -s "$1" "$2" || { echo "bench: $3 differ" >&2; exit 1; }
}

# check_sum N FILE: FILE's SHA-256 is the one bench/checksums lists for N employees (added when
# none is listed yet). Prints "same" or "recorded".
check_sum() {
  local sum listed
  sum=$(sha256sum "$2" | cut -d' ' -f1)
  listed=$(awk -v n="$1" -v s="$seed" '$1 == n && $2 == s {print $3}' "$checksums")
  if [ -z "$listed" ]; then
    echo "$1 $seed $sum" >>"$checksums"
    echo recorded
  elif [ "$listed" = "$sum" ]; then
    echo same
  else
    echo "bench: the file of $1 employees is not the one bench/checksums lists ($sum, not $listed)" >&2
    exit 1
  fi
}

generate_args=(--cutoff 2026-12-31 --from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY
  --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030
  --motorcycle SVEH:0040 --replace --quiet)

rows=()
sums=()
for n in "${sizes[@]}"; do
  db=$data/demo$demo_make-$n-$seed.db
  if [ ! -f "$db" ]; then
    echo "bench: building $db" >&2
    rm -f "$db.partial"
    "$dorka" make-demo --database "sqlite:$db.partial" --employees "$n" --seed "$seed" >/dev/null
    mv "$db.partial" "$db"
  fi
  pgdb=demo_$n
  pgdump=$data/demo$demo_make-$n-$seed.pgdump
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

  for engine in SQLite PostgreSQL; do
    echo "bench: $n employees, $engine" >&2
    if [ "$engine" = SQLite ]; then
      url=sqlite:$db
      export_command="sqlite3 -readonly '$db' <'$work/baseline-sqlite.sql' >'$work/base.txt'"
    else
      url=$pgdburl
      printf '%s\n' "\\copy ($(cat "$work/baseline-pg.sql")) to '$work/base.txt'" >"$work/baseline-pg.psql"
      export_command="env PGOPTIONS='-c jit=off' psql ${pg[*]} -f '$work/baseline-pg.psql' $pgdb"
    fi
    out=$work/out-$engine.txt
    # The floor's statements, as one real run sends them (that run's file is checked too).
    "$floor" record "$work/floor.log" "$url" "$work/recorded.txt" "${generate_args[@]}" >/dev/null
    bytes=$(stat -c %s "$work/recorded.txt")
    commands=("'$dorka' generate --database '$url' --output '$out' ${generate_args[*]}"
      "$export_command"
      "'$floor' replay '$work/floor.log' '$url' --write '$work/floor.txt' $bytes"
      "'$floor' replay '$work/floor.log' '$url' --per-stream --write '$work/floor.txt' $bytes"
      "'$work/four-streams' '$work/floor.log' '$url'"
      "'$work/two-cores' '$dorka' generate --database '$url' --output '$work/two.txt' ${generate_args[*]}"
      "'$work/one-core' '$dorka' generate --database '$url' --output '$work/one.txt' ${generate_args[*]}")
    [ -n "$reference" ] &&
      commands+=("'$work/two-cores' '$work/reference' generate --database '$url' --output '$work/ref.txt' ${generate_args[*]}"
        "'$work/one-core' '$work/reference' generate --database '$url' --output '$work/ref-one.txt' ${generate_args[*]}"
        "'$work/reference' generate --database '$url' --output '$work/ref-all.txt' ${generate_args[*]}")
    read -r g_t g_m g_c b_t b_m _ f_t _ _ p_t _ _ q_t _ _ t_t _ _ o_t _ _ r_t _ _ ro_t _ _ _ _ ra_c \
      <<<"$(measure "${commands[@]}")"
    lines=$(check_file "$out" 1)
    base_lines=$(wc -l <"$work/base.txt")
    same_bytes "$out" "$work/recorded.txt" "the run's file and the floor's recording run's file ($engine, $n)"
    same_bytes "$out" "$work/two.txt" "the files on all cores and on two ($engine, $n)"
    same_bytes "$out" "$work/one.txt" "the files on all cores and on one ($engine, $n)"
    if [ -n "$reference" ]; then
      for f in ref ref-one ref-all; do
        same_bytes "$out" "$work/$f.txt" "this build's file and the reference build's ($engine, $n)"
      done
    else
      r_t="" ro_t="" ra_c=""
    fi
    rows+=("$engine|$n|$lines|$g_t|$g_m|$b_t|$b_m|$base_lines|$f_t|$p_t|$t_t|$r_t|$o_t|$ro_t|$g_c|$ra_c|$q_t")
  done
  # The same company on both engines gives the same bytes, the ones listed for the size.
  same_bytes "$work/out-SQLite.txt" "$work/out-PostgreSQL.txt" "the SQLite and PostgreSQL files of $n employees"
  sums+=("$n $(check_sum "$n" "$work/out-SQLite.txt")")

  # The look-ups served key by key (no bulk reading) write the very same bytes.
  if [ "$n" -le 100000 ]; then
    DORKA_LOOKUPS=per-key "$dorka" generate --database "sqlite:$db" --output "$work/per-key.txt" "${generate_args[@]}"
    same_bytes "$work/out-SQLite.txt" "$work/per-key.txt" "the bulk and key-by-key files of $n employees"
  fi
  psql "${pg[@]}" -c "DROP DATABASE $pgdb" postgres
done

# The dialog's "Aceptar" over 100,000 employees, offscreen, when the build has the measuring tool,
# taking turns with the command line over the same database.
dialog_row=""
if [ -x "$here/build/release/bench/dialog_accept" ] && [ -f "$data/demo$demo_make-100000-$seed.db" ]; then
  dialog_db=$data/demo$demo_make-100000-$seed.db
  measured=$(QT_QPA_PLATFORM=offscreen measure \
    "'$here/build/release/bench/dialog_accept' 'sqlite:$dialog_db' '$work/dialog.txt'" \
    "'$dorka' generate --database 'sqlite:$dialog_db' --output '$work/command.txt' ${generate_args[*]}")
  read -r d_t d_m _ c_t _ _ <<<"$measured"
  same_bytes "$work/dialog.txt" "$work/command.txt" "the dialog's file and the command line's"
  dialog_row="$d_t|$d_m|$c_t"
fi

{
  echo "# Benchmark results"
  echo
  echo "Measured by \`bench/run.sh${*:+ $*}\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $built_from,"
  echo "$(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)), $(free -g | awk '/Mem:/ {print $2}') GiB memory, SQLite $(sqlite3 --version | cut -d' ' -f1), PostgreSQL $(psql --version | awk '{print $3}') (local socket)."
  echo "Median wall time of $repeats runs, the commands of a size and engine taking turns after one"
  echo "uncounted run of each; peak resident memory of the process (\`/usr/bin/time\`, largest of the runs)."
  echo
  echo "- *export*: the engine's own client running one joining statement over the same data and"
  echo "  writing the raw values to a file (\`sqlite3\`; \`psql \\copy\` with \`jit=off\`)."
  echo "- *floor*: \`bench/read_floor\` replaying the statements one run sent (recorded from a real"
  echo "  run), stepping the same rows and reading the same values, building nothing, then writing the"
  echo "  file's size in the run's blocks; *stepped*: one after another on one connection, nothing read"
  echo "  ahead (the cost of stepping them on one thread; the floor of the target), *threads*: each"
  echo "  large stream on a connection and a thread of its own inside one snapshot; *4 processes*: the"
  echo "  four large streams read at once by four processes, each stepping one alone."
  echo "- *2 cores*, *1 core*: the command and the database server's sessions confined to cores $two_cores, and to core $one_core (\`taskset\`)$([ -n "$reference" ] && echo "; *reference*: the build in \`$(basename "$reference")\` measured the same way")."
  echo "- *CPU s*: user and system seconds of the command on all cores (median), not the server's."
  echo
  echo "Every file was checked: 519 characters a line, CR LF, sequence numbers wrapping in 16 bits,"
  echo "the same bytes on both engines, on two cores, from the floor's recording run$([ -n "$reference" ] && echo ", from the reference build"),"
  echo "(up to 100,000) with look-ups key by key, and against \`bench/checksums\`: $(IFS=,; echo "${sums[*]}" | sed 's/,/, /g')."
  echo
  echo "| engine | employees | lines | dorka s | dorka MiB | export s | export MiB | dorka / export | floor s, stepped | floor s, threads | floor s, 4 processes | dorka / 4 processes | dorka / floor | 2 cores s | reference 2 cores s | 1 core s | reference 1 core s | dorka CPU s | reference CPU s |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for r in "${rows[@]}"; do
    IFS='|' read -r e n l gt gm bt bm bl ft pt tt rt ot rot gc rac qt <<<"$r"
    awk -v e="$e" -v n="$n" -v l="$l" -v gt="$gt" -v gm="$gm" -v bt="$bt" -v bm="$bm" -v ft="$ft" -v pt="$pt" -v tt="$tt" -v rt="$rt" -v ot="$ot" -v rot="$rot" -v gc="$gc" -v rac="$rac" -v qt="$qt" '
      function opt(v) { return v == "" ? "-" : sprintf("%.2f", v) }
      BEGIN {
      printf "| %s | %d | %d | %.2f | %.1f | %.2f | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %.2f | %s | %.2f | %s |\n", e, n, l, gt, gm / 1024, bt, bm / 1024, (bt > 0 ? gt / bt : 0), ft, pt, qt, (qt > 0 ? gt / qt : 0), (ft > 0 ? gt / ft : 0), tt, opt(rt), ot, opt(rot), gc, opt(rac) }'
  done
  echo
  echo "## Targets"
  echo
  printf '%s\n' "${rows[@]}" | awk -F'|' -v dialog="$dialog_row" -v tolerance="$two_core_tolerance" '
    function verdict(ok) { return ok ? "met" : "**missed**" }
    { k = $1 "|" $2; keys[++nk] = k; t[k] = $4; m[k] = $5; b[k] = $6; f[k] = $9; tt[k] = $11; rt[k] = $12; ot[k] = $13; rot[k] = $14; gc[k] = $15; rac[k] = $16; q[k] = $17 }
    END {
      for (i = 1; i <= nk; i++) {
        k = keys[i]; split(k, p, "|")
        # SQLite exports more slowly than it reads: its target is the tighter one.
        target = p[1] == "SQLite" ? 0.35 : 0.5
        printf "- %s, %s: dorka %.2f s against the export %.2f s, %.2f x (target <= %.2f): %s\n", p[1], p[2], t[k], b[k], (b[k] > 0 ? t[k] / b[k] : 0), target, verdict(t[k] <= target * b[k])
        if (p[1] == "SQLite")
          printf "- SQLite, %s: dorka %.2f s against the four streams read at once by four processes %.2f s, %.2f x (target <= 2.0): %s\n", p[2], t[k], q[k], (q[k] > 0 ? t[k] / q[k] : 0), verdict(t[k] <= 2.0 * q[k])
      }
      k = "SQLite|100000"
      if (k in t) printf "- SQLite, 100000: dorka %.2f s against the floor %.2f s, %.2f x (target <= 1.5): %s\n", t[k], f[k], (f[k] > 0 ? t[k] / f[k] : 0), verdict(t[k] <= 1.5 * f[k])
      # The command line loads no Qt for this job (the window and the charts are loaded to draw).
      k = "SQLite|100000"; if (k in t) printf "- SQLite, 100000: peak memory of dorka generate %.1f MiB (target <= 16): %s\n", m[k] / 1024, verdict(m[k] <= 16384)
      k = "PostgreSQL|100000"; if (k in t) printf "- PostgreSQL, 100000: peak memory of dorka generate %.1f MiB (target <= 16): %s\n", m[k] / 1024, verdict(m[k] <= 16384)
      split("SQLite PostgreSQL", engines, " ")
      for (e = 1; e <= 2; e++) {
        a = engines[e] "|100000"; z = engines[e] "|1000000"
        if ((a in t) && (z in t))
          printf "- %s peak memory: %.1f MiB at 100000, %.1f MiB at 1000000 (target: flat, within 1 MiB, and <= 20): %s\n", engines[e], m[a] / 1024, m[z] / 1024, verdict(m[z] <= m[a] + 1024 && m[z] <= 20 * 1024 && m[a] <= 20 * 1024)
      }
      for (i = 1; i <= nk; i++) {
        k = keys[i]; split(k, p, "|")
        if (rt[k] != "")
          printf "- %s, %s, on 2 cores: %.2f s against the reference build %.2f s, %.2f x (target: not slower, <= %.2f): %s\n", p[1], p[2], tt[k], rt[k], (rt[k] > 0 ? tt[k] / rt[k] : 0), tolerance, verdict(tt[k] <= tolerance * rt[k])
        else
          printf "- %s, %s, on 2 cores: %.2f s; not compared (no DORKA_BENCH_REFERENCE)\n", p[1], p[2], tt[k]
        if (rot[k] != "")
          printf "- %s, %s, on 1 core: %.2f s against the reference build %.2f s, %.2f x (target: not slower, <= %.2f): %s\n", p[1], p[2], ot[k], rot[k], (rot[k] > 0 ? ot[k] / rot[k] : 0), tolerance, verdict(ot[k] <= tolerance * rot[k])
        if (rac[k] != "")
          printf "- %s, %s, CPU seconds on all cores: %.2f against the reference build %.2f, %.2f x (target <= 1.0): %s\n", p[1], p[2], gc[k], rac[k], (rac[k] > 0 ? gc[k] / rac[k] : 0), verdict(gc[k] <= rac[k])
      }
      if (dialog != "") {
        split(dialog, d, "|")
        printf "- Dialog \"Aceptar\", 100000 (SQLite, offscreen): %.2f s against %.2f s for the command line in turns with it, %.2f x (target <= 1.2): %s\n", d[1], d[3], (d[3] > 0 ? d[1] / d[3] : 0), verdict(d[1] <= 1.2 * d[3])
      } else {
        print "- Dialog \"Aceptar\": not measured by this harness (no offscreen measuring tool in the build)."
      }
    }'
} >"$results"
cat "$results"

#!/usr/bin/env bash
# Throw-away PostgreSQL 15 cluster on a unix socket, for tests and benchmarks.
#   pg-cluster.sh start DIR   -> prints the connection URL
#   pg-cluster.sh stop DIR
set -euo pipefail
action=$1 dir=$2
bin=/usr/lib/postgresql/15/bin
[ -x "$bin/initdb" ] || { echo "pg-cluster.sh: PostgreSQL 15 is not installed ($bin/initdb)" >&2; exit 1; }
port=${DORKA_PG_PORT:-$((20000 + RANDOM % 20000))}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
  start)
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -p $port -c listen_addresses='' -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql://postgres@/postgres?host=$dir&port=$port"
    ;;
  stop)
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    ;;
  *) echo "usage: pg-cluster.sh start|stop DIR" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Throw-away PostgreSQL 15 cluster on a unix socket, for tests and benchmarks.
#   pg-cluster.sh start DIR [--password PASSWORD] [--log-statements]   -> prints the connection URL
#   pg-cluster.sh stop DIR [--mode immediate|fast|smart]   (immediate unless said)
#   pg-cluster.sh restart DIR   -> starts a stopped cluster again, as it was started
# --password: logins need a password (scram-sha-256); PASSWORD is the superuser's, and is not in
#             the URL printed.
# --log-statements: every statement the server receives goes to DIR/server.log, each line
#             prefixed with its user and database ("... [pid] user@database LOG: ...").
set -euo pipefail
action=$1 dir=$2
shift 2
password="" log_statements=0 mode=immediate
while [ $# -gt 0 ]; do
  case "$1" in
    --password) password=$2; shift 2 ;;
    --log-statements) log_statements=1; shift ;;
    --mode) mode=$2; shift 2 ;;
    *) echo "pg-cluster.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
bin=/usr/lib/postgresql/15/bin
[ -x "$bin/initdb" ] || { echo "pg-cluster.sh: PostgreSQL 15 is not installed ($bin/initdb)" >&2; exit 1; }
port=${DORKA_PG_PORT:-$((20000 + RANDOM % 20000))}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
  start)
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    auth=(-A trust)
    if [ -n "$password" ]; then
      (umask 077; printf '%s\n' "$password" >"$dir/pwfile")
      [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pwfile"
      auth=(-A scram-sha-256 --pwfile="$dir/pwfile")
    fi
    as_owner "$bin/initdb" -D "$dir/data" -U postgres "${auth[@]}" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { rm -f "$dir/pwfile"; cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    logging=""
    [ "$log_statements" -eq 1 ] && logging="-c log_statement=all -c log_line_prefix='%m [%p] %u@%d '"
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -p $port -c listen_addresses='' -c fsync=off -c full_page_writes=off -c synchronous_commit=off $logging" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql://postgres@/postgres?host=$dir&port=$port"
    ;;
  stop)
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m "$mode" -w stop >/dev/null 2>&1 || true
    ;;
  restart)
    # pg_ctl restart starts a stopped server with the options it was last started with.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 restart >/dev/null 2>&1 ||
      { tail -n 20 "$dir/server.log" >&2; exit 1; }
    ;;
  *) echo "usage: pg-cluster.sh start|stop|restart DIR [--password PASSWORD] [--log-statements] [--mode MODE]" >&2; exit 2 ;;
esac

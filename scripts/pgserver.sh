#!/usr/bin/env bash
# A bare PostgreSQL 15 cluster for the shop database server set-up tests, as a fresh install
# leaves it: TLS off, SCRAM-SHA-256, listening on 127.0.0.1 only. The set-up under test turns it
# into the shop's server (roles, certificate, pg_hba.conf), so it is never shared with other tests.
#   pgserver.sh start STATE_DIR   creates and starts it; writes STATE_DIR/dsn (the administrator's
#                                 connection string, over the local socket, no database named)
#                                 and STATE_DIR/port; one left by a run that was cut off holds
#                                 that run's roles and databases, so it is replaced
#   pgserver.sh stop STATE_DIR    stops it and removes its files
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
bin=/usr/lib/postgresql/15/bin
mkdir -p "$state"
state=$(cd "$state" && pwd)

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  "$0" stop "$state"
  [ -x "$bin/initdb" ] || { echo "pgserver: PostgreSQL 15 is not installed (run scripts/bootstrap.sh)" >&2; exit 1; }
  root=$(mktemp -d /tmp/tessary-pgsrv.XXXXXX)
  chmod 755 "$root"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  password=$(openssl rand -hex 16)
  (umask 077; printf '%s\n' "$password" > "$root/pwfile")
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$root" "$root/pwfile"; fi
  as_pg "$bin/initdb" -D "$root/data" -U postgres --pwfile="$root/pwfile" \
    --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$root/initdb.log" 2>&1 \
    || { cat "$root/initdb.log" >&2; exit 1; }
  rm -f "$root/pwfile"
  cat >> "$root/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$root'
max_connections = 100
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  cat > "$root/data/pg_hba.conf" <<HBA
# Local connections of the set-up itself.
local   all all                scram-sha-256
host    all all 127.0.0.1/32   scram-sha-256
HBA
  as_pg "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 start >/dev/null \
    || { cat "$root/server.log" >&2; exit 1; }
  echo "$root" > "$state/cluster"
  printf 'host=%s port=%s user=postgres password=%s connect_timeout=10\n' "$root" "$port" "$password" > "$state/dsn"
  chmod 600 "$state/dsn"
  echo "$port" > "$state/port"
  echo "pgserver: PostgreSQL 15 for the server set-up on 127.0.0.1:$port"
  ;;
stop)
  [ -f "$state/cluster" ] || exit 0
  root=$(cat "$state/cluster")
  as_pg "$bin/pg_ctl" -D "$root/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$root"
  rm -f "$state/cluster" "$state/dsn" "$state/port"
  ;;
*)
  echo "usage: pgserver.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac

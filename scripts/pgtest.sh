#!/usr/bin/env bash
# The throw-away PostgreSQL 15 cluster for the pg tests.
#   pgtest.sh start STATE_DIR   creates and starts it (TLS on, SCRAM-SHA-256 only), writes
#                               STATE_DIR/dsn; does nothing when it already runs
#   pgtest.sh stop STATE_DIR    stops it and removes its files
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
  if [ -f "$state/cluster" ] && as_pg "$bin/pg_ctl" -D "$(cat "$state/cluster")/data" status >/dev/null 2>&1; then
    exit 0
  fi
  [ -x "$bin/initdb" ] || { echo "pgtest: PostgreSQL 15 is not installed (run scripts/bootstrap.sh)" >&2; exit 1; }
  # The cluster lives in its own folder under /tmp: the postgres user must reach it even when
  # the checkout sits in a folder only root can enter.
  root=$(mktemp -d /tmp/tessary-pg.XXXXXX)
  chmod 755 "$root"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  password=$(openssl rand -hex 16)
  printf '%s\n' "$password" > "$root/pwfile"

  # A CA of its own and a server certificate for 127.0.0.1, so clients can use verify-ca.
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Tessary test CA" -keyout "$root/ca.key" -out "$root/ca.crt" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=127.0.0.1" -keyout "$root/server.key" -out "$root/server.csr" 2>/dev/null
  openssl x509 -req -in "$root/server.csr" -CA "$root/ca.crt" -CAkey "$root/ca.key" \
    -CAcreateserial -days 2 -out "$root/server.crt" 2>/dev/null
  chmod 600 "$root/server.key"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$root" "$root/pwfile" "$root/server.key" "$root/server.crt"; fi

  as_pg "$bin/initdb" -D "$root/data" -U postgres --pwfile="$root/pwfile" \
    --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$root/initdb.log" 2>&1 \
    || { cat "$root/initdb.log" >&2; exit 1; }
  cat >> "$root/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$root'
ssl = on
ssl_cert_file = '$root/server.crt'
ssl_key_file = '$root/server.key'
password_encryption = 'scram-sha-256'
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  cat > "$root/data/pg_hba.conf" <<HBA
local   all all                scram-sha-256
hostssl all all 127.0.0.1/32   scram-sha-256
HBA
  as_pg "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 start >/dev/null \
    || { cat "$root/server.log" >&2; exit 1; }
  rm -f "$root/pwfile"
  echo "$root" > "$state/cluster"
  printf 'host=127.0.0.1 port=%s dbname=postgres user=postgres password=%s sslmode=verify-ca sslrootcert=%s/ca.crt connect_timeout=10\n' \
    "$port" "$password" "$root" > "$state/dsn"
  chmod 600 "$state/dsn"
  echo "pgtest: PostgreSQL 15 on 127.0.0.1:$port (TLS, SCRAM-SHA-256)"
  ;;
stop)
  [ -f "$state/cluster" ] || exit 0
  root=$(cat "$state/cluster")
  as_pg "$bin/pg_ctl" -D "$root/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$root"
  rm -f "$state/cluster" "$state/dsn"
  ;;
*)
  echo "usage: pgtest.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac

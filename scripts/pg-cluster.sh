#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the test suite, in a directory of its
# own, reached only through a Unix socket in that directory (no TCP port),
# with trust authentication on that socket.
#
#   scripts/pg-cluster.sh start DIR   creates and starts the cluster in DIR
#                                     (an empty directory) and prints the
#                                     environment to reach it, as
#                                     `export NAME=value` lines
#   scripts/pg-cluster.sh stop DIR    stops it and removes DIR
#
# PostgreSQL refuses to run as root: run as root, the server runs as the
# unprivileged user `nobody` (or SRFSN_PG_OS_USER), who is given DIR.
set -euo pipefail

bindir=${SRFSN_PG_BINDIR:-/usr/lib/postgresql/15/bin}
action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "uso: $0 start|stop DIRECTORIO" >&2
  exit 2
fi

as_server_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_server_user=(runuser -u "${SRFSN_PG_OS_USER:-nobody}" --)
fi

case "$action" in
  start)
    if [ ! -x "$bindir/initdb" ]; then
      echo "pg-cluster: no se encuentra $bindir/initdb (paquete postgresql-15)" >&2
      exit 1
    fi
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" -eq 0 ]; then
      chown "${SRFSN_PG_OS_USER:-nobody}" "$dir"
      chmod 700 "$dir"
    fi
    # The bootstrap superuser is "srfsn"; the C locale makes text order the
    # byte order, as in SQLite.
    "${as_server_user[@]}" "$bindir/initdb" -D "$dir/data" -U srfsn -E UTF8 --locale=C \
      --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    # A test cluster: nothing of it needs to survive a crash of the machine.
    "${as_server_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off \
          -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null || {
      cat "$dir/server.log" >&2
      exit 1
    }
    "${as_server_user[@]}" "$bindir/psql" -h "$dir" -U srfsn -d postgres -q -v ON_ERROR_STOP=1 \
      -c "CREATE DATABASE srfsn" >/dev/null
    echo "export PGHOST='$dir'"
    echo "export PGPORT=5432"
    echo "export PGUSER=srfsn"
    echo "export PGDATABASE=srfsn"
    echo "export SRFSN_TEST_PG=1"
    ;;
  stop)
    [ -d "$dir" ] || exit 0
    if [ -f "$dir/data/postmaster.pid" ]; then
      "${as_server_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop \
        >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "uso: $0 start|stop DIRECTORIO" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster on a free loopback port for the server's tests and
# prints the shell lines that point the tests at it:
#   eval "$(scripts/start-test-postgres.sh)"     # sets PUFKIN_TEST_PG and PUFKIN_TEST_PG_DIR
#   ... run the tests ...
#   scripts/stop-test-postgres.sh                # stops it and removes its folder
# Run as root (the cluster runs as the postgres user) or as an ordinary user.
set -euo pipefail

PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$PGBIN" ]; then
  echo "start-test-postgres: PostgreSQL is not installed (scripts/setup.sh)" >&2
  exit 1
fi

PGPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
PGDIR=$(mktemp -d /tmp/pufkin-pg.XXXXXX)

RUN=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres:postgres "$PGDIR"
  RUN=(runuser -u postgres --)
fi

"${RUN[@]}" "$PGBIN/initdb" -D "$PGDIR/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$PGDIR/initdb.log" 2>&1 || {
  cat "$PGDIR/initdb.log" >&2; exit 1; }
# fsync off: the cluster is thrown away after the run, speed matters more than power cuts.
"${RUN[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/server.log" -w -t 30 \
  -o "-c listen_addresses=127.0.0.1 -p $PGPORT -k $PGDIR -c fsync=off -c max_connections=200" start >&2

echo "export PUFKIN_TEST_PG='postgresql://postgres@127.0.0.1:$PGPORT/postgres'"
echo "export PUFKIN_TEST_PG_DIR='$PGDIR'"

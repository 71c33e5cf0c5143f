#!/usr/bin/env bash
# Stops the cluster started by start-test-postgres.sh and removes its folder.
# Usage: scripts/stop-test-postgres.sh [DIR]   (default: $PUFKIN_TEST_PG_DIR)
set -euo pipefail
PGDIR=${1:-${PUFKIN_TEST_PG_DIR:-}}
case "$PGDIR" in
  /tmp/pufkin-pg.*) ;;
  *) echo "stop-test-postgres: not a test cluster folder: '$PGDIR'" >&2; exit 1 ;;
esac
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
RUN=()
if [ "$(id -u)" -eq 0 ]; then RUN=(runuser -u postgres --); fi
if [ -d "$PGDIR/data" ]; then
  "${RUN[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -m fast -w stop >&2 || true
fi
rm -rf "$PGDIR"

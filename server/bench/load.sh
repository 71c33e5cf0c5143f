#!/usr/bin/env bash
# Load benchmark of pufkin-server on loopback, bounded in time (about 75 s), stops by itself.
#
#   server/bench/load.sh [BUILD_DIR] [POLLERS] [SECONDS]     (defaults: build/server 1000 30)
#
# Run 1, pufkin-server: POLLERS keep-alive clients polling Chat/getChat.php every 2 s (as the
# game does), 16 senders posting chat messages as fast as they can, and 64 readers polling
# getChat back to back (the ceiling for reads while the pollers idle).
# Run 2, nginx: the same pollers and readers against a static file of the size of the chat
# answer, the ceiling of what any HTTP server does on this machine.
# Prints requests per second, p99 latency and errors of each group.
set -euo pipefail

BUILD=${1:-build/server}
POLLERS=${2:-1000}
SECONDS_RUN=${3:-30}
SERVER="$BUILD/bin/pufkin-server"
[ -x "$SERVER" ] || { echo "load.sh: build pufkin-server first ($SERVER)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "load.sh: wrk is missing (scripts/setup.sh)" >&2; exit 1; }

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
WORK=$(mktemp -d /tmp/pufkin-load.XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
CORES=$(nproc)
WRK_THREADS=$(( CORES > 4 ? 4 : CORES ))

cat > "$WORK/poller.lua" <<'LUA'
-- An idle player: one poll every 2 seconds on its own keep-alive connection.
function delay() return 2000 end
LUA
cat > "$WORK/sender.lua" <<'LUA'
-- Each message from a new name, so the one-per-5-seconds rule never refuses one.
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("id", "t" .. threads)
end
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/game/Chat/send.php?nickName=bench" .. id .. "x" .. n ..
                    "&message=%d0%bf%d1%80%d0%b8%d0%b2%d0%b5%d1%82+" .. n .. "&rank=user")
end
LUA

report() {  # name file
  local rps p99 errs
  rps=$(awk '/^Requests\/sec/ {print $2}' "$2")
  p99=$(awk '$1=="99%" {print $2}' "$2")
  errs=$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' "$2")
  printf '  %-22s %10s req/s   p99 %-9s errors: %s\n' "$1" "${rps:-?}" "${p99:-?}" "${errs:-none}"
}

# --- pufkin-server ----------------------------------------------------------------------
"$SERVER" --port 0 --data-dir "$WORK/data" --content "$WORK/none" --access-log off >"$WORK/server.out" 2>"$WORK/server.err" &
PIDS+=($!)
for _ in $(seq 50); do grep -q listening "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
PORT=$(sed -n 's/.*127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/server.out")
[ -n "$PORT" ] || { cat "$WORK/server.err" >&2; exit 1; }
BASE="http://127.0.0.1:$PORT"
for i in $(seq 50); do
  curl -s -o /dev/null "$BASE/game/Chat/send.php?nickName=seed$i&message=%d0%bf%d1%80%d0%b8%d0%b2%d0%b5%d1%82+%d0%b8%d0%b7+%d0%bf%d1%83%d1%84%d0%ba%d0%b8%d0%bd%d0%bb%d0%b5%d0%bd%d0%b4%d0%b0+$i"
done
CHAT="/game/Chat/getChat.php?nickName=bench&platform=Android"
curl -s "$BASE$CHAT" >"$WORK/chat.txt"
SIZE=$(stat -c %s "$WORK/chat.txt")

run_group() {  # base output-prefix with-senders
  local base=$1 out=$2 path=$3
  wrk -t"$WRK_THREADS" -c"$POLLERS" -d"$((SECONDS_RUN + 4))"s --timeout 5s --latency -s "$WORK/poller.lua" "$base$path" >"$WORK/$out.pollers" 2>&1 &
  local pollers=$!
  sleep 3  # let every poller connect before measuring
  if [ "$4" = yes ]; then
    wrk -t2 -c16 -d"${SECONDS_RUN}"s --timeout 5s --latency -s "$WORK/sender.lua" "$base" >"$WORK/$out.senders" 2>&1 &
    local senders=$!
  fi
  wrk -t"$WRK_THREADS" -c64 -d"${SECONDS_RUN}"s --timeout 5s --latency "$base$path" >"$WORK/$out.readers" 2>&1
  [ "$4" = yes ] && wait "$senders"
  wait "$pollers"
}

echo "pufkin-server load, $CORES cores, $POLLERS idle pollers, ${SECONDS_RUN}s, chat answer $SIZE bytes"
run_group "$BASE" pufkin "$CHAT" yes
echo "pufkin-server (SQLite):"
report "pollers (every 2 s)" "$WORK/pufkin.pollers"
report "senders (16)" "$WORK/pufkin.senders"
report "readers (64)" "$WORK/pufkin.readers"
STORED=$(curl -s "$BASE/game/Chat/getChat.php?nickName=x" | wc -l)
echo "  chat still answers: $STORED lines"

# --- nginx on a static file of the same size ----------------------------------------------
NPORT=$(free_port)
mkdir -p "$WORK/nginx/www/game/Chat" "$WORK/nginx/logs"
cp "$WORK/chat.txt" "$WORK/nginx/www/game/Chat/getChat.txt"
chmod -R a+rX "$WORK/nginx"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes $CORES;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log;
events { worker_connections 16384; }
http {
  access_log off;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path $WORK/nginx/tmp;
  server {
    listen 127.0.0.1:$NPORT;
    root $WORK/nginx/www;
    location / { default_type text/plain; }
  }
}
CONF
mkdir -p "$WORK/nginx/tmp"
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -g 'daemon off;' 2>"$WORK/nginx/stderr" &
PIDS+=($!)
sleep 0.5
run_group "http://127.0.0.1:$NPORT" nginx "/game/Chat/getChat.txt" no
echo "nginx static file of $SIZE bytes (ceiling):"
report "pollers (every 2 s)" "$WORK/nginx.pollers"
report "readers (64)" "$WORK/nginx.readers"

#!/usr/bin/env bash
# Load benchmark of the chat poll on loopback, pufkin-server side by side with nginx serving the
# same bytes as a static file, in one run. Bounded in time (about 4 x (SECONDS + 4) s), stops by
# itself.
#
#   server/bench/load.sh [BUILD_DIR] [POLLERS] [SECONDS] [SENDERS]
#                        (defaults: build/dev 2000 30 50)
#
# Group 1, readers: 64 keep-alive clients polling Chat/getChat.php back to back, the ceiling of
#   chat polls a second; against pufkin-server, then against nginx; prints both and the ratio.
# Group 2, players: POLLERS keep-alive clients polling every 2 s as the game does, while SENDERS
#   clients post chat messages as fast as they are answered (pufkin-server; nginx gets the same
#   pollers on its file); prints the pollers' p99 latency.
# Goals: readers >= 0.5 x nginx, pollers' p99 under 10 ms.
# With PUFKIN_BENCH_PG=postgresql://... (a throwaway database, e.g. from
# scripts/start-test-postgres.sh), two more server processes share it, and the time a message
# sent to one takes to show in the other's polls is measured (goal: within a second).
set -euo pipefail

BUILD=${1:-build/dev}
POLLERS=${2:-2000}
SECONDS_RUN=${3:-30}
SENDERS=${4:-50}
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

# --- both servers --------------------------------------------------------------------------
# Every client of the benchmark is 127.0.0.1, so the per-address limits are off here.
"$SERVER" --port 0 --data-dir "$WORK/data" --content "$WORK/none" --access-log off \
  --request-rate 0 --send-rate 0 --max-connections-per-address 0 --max-connections 0 \
  >"$WORK/server.out" 2>"$WORK/server.err" &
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

NPORT=$(free_port)
mkdir -p "$WORK/nginx/www/game/Chat" "$WORK/nginx/logs" "$WORK/nginx/tmp"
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
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -g 'daemon off;' 2>"$WORK/nginx/stderr" &
PIDS+=($!)
sleep 0.5
NBASE="http://127.0.0.1:$NPORT"
NCHAT="/game/Chat/getChat.txt"
[ "$(curl -s "$NBASE$NCHAT" | wc -c)" = "$SIZE" ] || { echo "load.sh: nginx does not serve the file" >&2; exit 1; }

readers() {  # base path output
  wrk -t"$WRK_THREADS" -c64 -d"${SECONDS_RUN}"s --timeout 5s --latency "$1$2" >"$WORK/$3" 2>&1
}
players() {  # base path output with-senders
  wrk -t"$WRK_THREADS" -c"$POLLERS" -d"$((SECONDS_RUN + 4))"s --timeout 5s --latency -s "$WORK/poller.lua" "$1$2" >"$WORK/$3.pollers" 2>&1 &
  local pollers=$!
  sleep 3  # let every poller connect before the senders start
  if [ "$4" = yes ]; then
    wrk -t2 -c"$SENDERS" -d"${SECONDS_RUN}"s --timeout 5s --latency -s "$WORK/sender.lua" "$1" >"$WORK/$3.senders" 2>&1
  fi
  wait "$pollers"
}

rps() { awk '/^Requests\/sec/ {print $2}' "$1"; }
p99ms() {  # wrk prints 850.00us, 9.12ms or 1.20s
  awk '$1=="99%" { v=$2; if (v ~ /us$/) { sub(/us$/,"",v); v/=1000 } else if (v ~ /ms$/) { sub(/ms$/,"",v) } else if (v ~ /s$/) { sub(/s$/,"",v); v*=1000 } printf "%.2f", v }' "$1"
}

echo "chat poll load, $CORES cores, ${SECONDS_RUN}s a group, chat answer $SIZE bytes (load average $(cut -d' ' -f1-3 /proc/loadavg))"
readers "$BASE" "$CHAT" pufkin.readers
readers "$NBASE" "$NCHAT" nginx.readers
players "$BASE" "$CHAT" pufkin yes
players "$NBASE" "$NCHAT" nginx no

echo "readers (64 keep-alive, back to back):"
report "pufkin-server" "$WORK/pufkin.readers"
report "nginx static file" "$WORK/nginx.readers"
RATIO=$(awk -v a="$(rps "$WORK/pufkin.readers")" -v b="$(rps "$WORK/nginx.readers")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')
echo "  ratio pufkin/nginx: $RATIO (goal >= 0.5)"
echo "players ($POLLERS polling every 2 s; $SENDERS senders on pufkin-server):"
report "pufkin-server pollers" "$WORK/pufkin.pollers"
report "pufkin-server senders" "$WORK/pufkin.senders"
report "nginx pollers" "$WORK/nginx.pollers"
echo "  pollers' p99: pufkin $(p99ms "$WORK/pufkin.pollers") ms, nginx $(p99ms "$WORK/nginx.pollers") ms (goal < 10 ms)"
STORED=$(curl -s "$BASE$CHAT" | wc -l)
echo "  chat still answers: $STORED lines"

# --- two processes on PostgreSQL -----------------------------------------------------------
if [ -n "${PUFKIN_BENCH_PG:-}" ]; then
  PG_PORTS=()
  for name in pga pgb; do
    "$SERVER" --port 0 --data-dir "$WORK/$name" --store "$PUFKIN_BENCH_PG" --content "$WORK/none" \
      --access-log off --request-rate 0 --send-rate 0 --message-interval-ms 0 \
      >"$WORK/$name.out" 2>"$WORK/$name.err" &
    PIDS+=($!)
    for _ in $(seq 100); do grep -q listening "$WORK/$name.out" 2>/dev/null && break; sleep 0.1; done
    PG_PORTS+=("$(sed -n 's/.*127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/$name.out")")
  done
  python3 - "${PG_PORTS[0]}" "${PG_PORTS[1]}" <<'PY'
import http.client, statistics, sys, time
a, b = (http.client.HTTPConnection("127.0.0.1", int(p), timeout=5) for p in sys.argv[1:3])
def get(conn, target):
    conn.request("GET", target)
    return conn.getresponse().read().decode()
delays = []
for i in range(40):
    text = "bench%d_%d" % (i, time.time_ns())
    assert get(a, "/game/Chat/send.php?nickName=pgbench&message=" + text) == "ok"
    start = time.monotonic()
    while text not in get(b, "/game/Chat/getChat.php?nickName=x") and time.monotonic() - start < 5:
        pass
    delays.append((time.monotonic() - start) * 1000)
    time.sleep(0.05)
print("PostgreSQL, two processes: a message sent to one shows in the other's poll after "
      "median %.1f ms, max %.1f ms (40 messages, goal within 1000 ms)" % (statistics.median(delays), max(delays)))
PY
fi

#!/usr/bin/env bash
# Installs what is missing, builds the game (release), starts the local game and content server
# on loopback, and starts the game in a window. Extra arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
# Only what playing needs: the game, the server and their sounds, music and voice (ninja shows
# the progress; with nothing changed this takes a moment).
cmake --build --preset release -j "$(nproc)" --target pufkin pufkin-server

BUILD=build/release
DATA=${PUFKIN_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/pufkin}
mkdir -p "$DATA/server"

# The local server on the embedded defaults (the game's content/settings.json points at it).
"$BUILD/bin/pufkin-server" --config content/server.json --listen 127.0.0.1 --port 8080 \
  --data-dir "$DATA/server" >"$DATA/server.log" 2>&1 &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true' EXIT
echo "play: server on http://127.0.0.1:8080/game/ (log: $DATA/server.log)"

RUN=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display found; running the game under Xvfb (nothing will be visible)." >&2
  RUN=(xvfb-run -a -s "-screen 0 1080x1920x24 -nolisten tcp")
  # Nothing can be heard there either: skip the sound card probe (and ALSA's complaints).
  [ -e /dev/snd ] || export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
fi
"${RUN[@]}" "$BUILD/pufkin" --data-dir "$DATA" "$@"

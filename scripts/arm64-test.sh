#!/usr/bin/env bash
# The portability proof: cross-builds the game and the engine's and the saved state's test suites
# for arm64 (Debian's cross compiler, arm64 libraries through multiarch; the `arm64` preset), runs
# them under qemu-user, plays the smoke script on the emulated game and on the native one, and
# fails when the two state dumps differ in a field that repeats from run to run (docs/automation.md).
#
# Usage: scripts/arm64-test.sh      (as root or with sudo: installs the cross tools and libraries)
# The generated sounds and voice come from the native dev build (built here if missing), so no
# tool of the build runs under emulation except the content check.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- what the cross build and the emulated runs need
HOST_PACKAGES=(crossbuild-essential-arm64 qemu-user python3)
ARM64_PACKAGES=(
  libsdl2-dev libfreetype-dev libopenal-dev libmpg123-dev libsndfile1-dev
  libbox2d-dev libbullet-dev libcurl4-openssl-dev libsqlite3-dev libutf8proc-dev libstb-dev
  libgtest-dev libgmock-dev libegl-dev libgles-dev
  libgl1-mesa-dri libegl-mesa0
)
wanted=("${HOST_PACKAGES[@]}")
for p in "${ARM64_PACKAGES[@]}"; do wanted+=("$p:arm64"); done
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "arm64-test: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then $SUDO dpkg --add-architecture arm64; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

JOBS=${JOBS:-$(nproc)}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0

# --- the native game and its generated assets (a no-op after scripts/test.sh's build)
[ -f build/dev/CMakeCache.txt ] || cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target pufkin

# --- the cross build
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$JOBS"
readelf -h build/arm64/pufkin | grep 'AArch64' >/dev/null || { echo "arm64-test: build/arm64/pufkin is not an arm64 program" >&2; exit 1; }
QEMU=(qemu-aarch64 -L /)
echo "arm64-test: $("${QEMU[@]}" build/arm64/pufkin --version) under $(qemu-aarch64 --version | sed -n 1p)"

# --- the smoke script, native and emulated, each in a fresh folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
smoke=$top/docs/examples/smoke.script
mkdir -p "$work/native" "$work/arm64"
# One wall clock and no server for both (docs/automation.md, "What repeats").
same=(--headless --clock 1798000000 --script "$smoke"
      --set server.gameUrl=http://127.0.0.1:1/game/ --set server.contentUrl=http://127.0.0.1:1/content/)
start=$(date +%s)
(cd "$work/native" && "$top/build/dev/pufkin" --data-dir "$work/native/data" "${same[@]}") \
  >"$work/native.log" 2>&1 || { cat "$work/native.log"; echo "arm64-test: native smoke run failed" >&2; exit 1; }
middle=$(date +%s)
(cd "$work/arm64" && "${QEMU[@]}" "$top/build/arm64/pufkin" --data-dir "$work/arm64/data" "${same[@]}") \
  >"$work/arm64.log" 2>&1 || { cat "$work/arm64.log"; echo "arm64-test: emulated smoke run failed" >&2; exit 1; }
echo "arm64-test: smoke script native $((middle - start)) s, emulated $(($(date +%s) - middle)) s"
python3 scripts/compare-dumps.py "$work/native/state.json" "$work/arm64/state.json" --ignore "net.recent[].error"

# --- the engine's and the saved state's suites under the emulator (the preset's PUFKIN_TEST_ONLY)
ctest --preset arm64 -j "$JOBS"

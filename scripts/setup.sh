#!/usr/bin/env bash
# Installs the Debian packages the game, the server, the tools and the tests need.
# Idempotent: when everything is already there it only checks and returns in a second.
set -euo pipefail

PACKAGES=(
  g++ clang libclang-rt-14-dev cmake pkg-config ninja-build
  libsdl2-dev libsdl2-ttf-dev xvfb xauth libgl1-mesa-dri libegl-dev libgles-dev libstb-dev libpng-dev
  libfreetype-dev fonts-dejavu-core fonts-noto-color-emoji
  libopenal-dev libmpg123-dev libsndfile1-dev libvorbis-dev lame libmp3lame-dev sox
  espeak-ng
  libbox2d-dev libbullet-dev
  libcurl4-openssl-dev libcpp-httplib-dev libboost-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3 libutf8proc-dev libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  postgresql libpq-dev libpqxx-dev
  wrk nginx-light curl python3
  desktop-file-utils appstream debootstrap dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds the two Debian packages, checks the desktop entry and the AppStream data, installs both
# packages into a fresh Debian root (debootstrap from this machine's own Debian mirror), starts the
# installed server there, runs the installed game headless against it with the smoke script, and
# removes the packages again, checking that nothing is left behind.
#
# Usage: scripts/package-test.sh      (as root; the fresh root is cached in build/pkgroot)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pufkin pufkin-server pufkin_icons pufkin_screenshot
rm -f build/release/pufkin*.deb
(cd build/release && cpack -G DEB >/dev/null)
game_deb=$(ls build/release/pufkin_*.deb)
server_deb=$(ls build/release/pufkin-server_*.deb)
echo "package-test: $(du -h "$game_deb" | cut -f1) $game_deb, $(du -h "$server_deb" | cut -f1) $server_deb"

# What an installed game and server consist of.
dpkg-deb -c "$game_deb" | awk '{print "  game:  " $6}' | grep -v '/$'
dpkg-deb -c "$server_deb" | awk '{print "  server:" $6}' | grep -v '/$'

# The desktop entry and the AppStream data as the desktop's tools read them.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$game_deb" "$stage"
desktop-file-validate "$stage/usr/share/applications/pufkin.desktop"
appstreamcli validate --no-net --explain "$stage"/usr/share/metainfo/*.metainfo.xml

# A fresh Debian root, made once from this machine's mirror.
root=$top/build/pkgroot
if [ ! -e "$root/.ready" ]; then
  rm -rf "$root"
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
  # The same sources as this machine (the security updates too), in place of debootstrap's list.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    rm -f "$root/etc/apt/sources.list"
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  fi
  touch "$root/.ready"
fi
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
mount -t proc proc "$root/proc" 2>/dev/null || true
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$stage"
}
trap cleanup EXIT

cp "$game_deb" "$server_deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$game_deb")" "/tmp/$(basename "$server_deb")" >/dev/null
in_root test -x /usr/bin/pufkin
in_root test -x /usr/bin/pufkin-server
in_root getent passwd pufkin-server >/dev/null
[ "$(in_root stat -c '%a %U %G' /etc/pufkin-server/admin-token)" = "640 root pufkin-server" ]
in_root pufkin --version

# The installed server, as its unit starts it, on a port of its own.
port=18765
chroot "$root" runuser -u pufkin-server -- /usr/bin/pufkin-server --config /etc/pufkin-server/server.json \
  --data-dir /var/lib/pufkin-server --content /usr/share/pufkin-server/content \
  --admin-token-file /etc/pufkin-server/admin-token --port $port --access-log off &
server_pid=$!
for _ in $(seq 50); do curl -fsS "http://127.0.0.1:$port/game/isRecordEnabled.txt" >/dev/null 2>&1 && break; sleep 0.1; done
curl -fsS "http://127.0.0.1:$port/content/book.json" -o "$stage/book.json"
head -c 60 "$stage/book.json"; echo

# The installed game, headless, against it.
cp docs/examples/smoke.script "$root/tmp/smoke.script"
in_root sh -c "cd /tmp && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
  pufkin --headless --data-dir /tmp/pufkin-data --script /tmp/smoke.script \
  --set server.gameUrl=http://127.0.0.1:$port/game/ --set server.contentUrl=http://127.0.0.1:$port/content/"
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=

# Removed and purged: nothing of either package is left.
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq pufkin pufkin-server >/dev/null
for p in /usr/bin/pufkin /usr/bin/pufkin-server /usr/share/pufkin /usr/share/pufkin-server /etc/pufkin-server \
         /var/lib/pufkin-server /usr/share/applications/pufkin.desktop; do
  if [ -e "$root$p" ]; then echo "package-test: $p is left after purge"; exit 1; fi
done
if in_root getent passwd pufkin-server >/dev/null; then echo "package-test: the pufkin-server user is left"; exit 1; fi
echo "package-test: installed, served, played and removed cleanly"

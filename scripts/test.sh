#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch in build/dev and runs every test.
# Usage: scripts/test.sh            (CI runs exactly this)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

JOBS=$(nproc)
# On a CI machine the disk is small: each later stage's build folder (and apt's downloads) goes once
# the stage has passed, and the free space is printed between stages.
done_with() {
  if [ -n "${CI:-}" ]; then
    rm -rf "$@"
    if [ "$(id -u)" -eq 0 ]; then apt-get clean; fi  # the downloaded packages, installed by now
  fi
  echo "test.sh: $(df -h --output=avail . | tail -1 | tr -d ' ') free on the build disk"
}
cmake --preset dev
cmake --build --preset dev -j "$JOBS"

# Nothing in the tests may reach a real screen or sound card.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The server's storage tests also run against a real PostgreSQL.
eval "$(bash scripts/start-test-postgres.sh)"
trap 'bash scripts/stop-test-postgres.sh "$PUFKIN_TEST_PG_DIR" || true' EXIT

ctest --preset dev -j "$JOBS"
done_with  # the dev build stays: the later stages take its generated assets

# The two Debian packages, installed into a fresh Debian root and played there (needs root).
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/package-test.sh
  done_with build/pkgroot
else
  echo "package-test: skipped (making a fresh Debian root needs root)"
fi

# The portability proof: the game and the engine's and the saved state's suites cross-built for
# arm64 and run under qemu-user, the emulated smoke dump equal to the native one (installs the
# cross compiler and the arm64 libraries, so it needs root).
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/arm64-test.sh
  done_with build/arm64
else
  echo "arm64-test: skipped (installing the cross compiler and arm64 libraries needs root)"
fi

# Every parser of outside input under libFuzzer for a bounded time (docs/fuzzing.md).
bash scripts/fuzz.sh 20
done_with build/fuzz

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (no generated
# assets: the checks that need them ran above). Mesa's GL driver keeps allocations past exit, so
# leak reports are off here.
done_with build/dev build/release  # nothing below needs them
cmake --preset asan
cmake --build --preset asan -j "$JOBS"
# Left out here: the suites that play generated voice, music or answer clips end to end, and the
# allocation count (its counting allocator replaces the one ASan watches); all ran above.
ASAN_OPTIONS=detect_leaks=0 ctest --preset asan -j "$JOBS" \
  -E '^(SteadyFrame\.|TalkingE2E\.|CareScript\.|WardrobeScript\.|Hub\.LeavingTheGamesGivesTheRoomBackAsItWas)'


#!/usr/bin/env bash
# The speed goals of the main road in one run, each figure beside what it is
# set against: a generated 500-slice CT (512 x 512, 16 bits) started with,
# dropped and registered, beside aeskulap (first image on the screen, CPU and
# memory of all processes) and the same page in Chromium; 64 MiB through the
# bridge beside a plain read; the series sent from the page beside storescu;
# CPU while nothing changes on screen. Prints figures, asserts nothing. Runs
# in a private network namespace (the storage peer on loopback).
#   scripts/bench/goals-bench.sh [build dir] [image count]   (VELUMIX_GOALS_ROUNDS: runs per figure, 3)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test}
COUNT=${2:-500}
source scripts/bench/peers-on-loopback.sh "$0" "$BUILD" "$COUNT"
command -v aeskulap >/dev/null || { echo "goals-bench: aeskulap is missing (scripts/setup.sh installs it)" >&2; exit 1; }
ninja -C "$BUILD" velumix >/dev/null
# The first image is taken from the screen: a probe of the X display.
cc -O2 -o "$WORK/screen_probe" scripts/bench/screen_probe.c -lX11

storescp --ignore 14311 >"$WORK/storescp.log" 2>&1 &
PIDS+=($!)
wait_port 14311

# The generated series is kept between runs.
mkdir -p build/bench-goals
export VELUMIX_GOALS_WORK="$PWD/build/bench-goals" VELUMIX_GOALS_COUNT="$COUNT" VELUMIX_GOALS_PEER_PORT=14311
export VELUMIX_SCREEN_PROBE="$WORK/screen_probe"
case "$BUILD" in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac
export VELUMIX_BIN="$BUILD/velumix" VELUMIX_DIST="$BUILD/dist"
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts goals 2>&1' |
  sed -n '/threads ·/,/progress bar shown/p'

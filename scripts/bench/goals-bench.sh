#!/usr/bin/env bash
# The speed goals of the main road in one run, each figure beside what it is
# set against: a generated 500-file CT folder (512 x 512, 16 bits) opened in
# the program and registered in Chromium, 64 MiB through the bridge beside a
# plain read, the series sent from the page beside storescu, and the web
# process's CPU while nothing changes on screen. Prints figures, asserts
# nothing. Runs in a private network namespace (the storage peer on loopback).
#   scripts/bench/goals-bench.sh [build dir] [image count]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test}
COUNT=${2:-500}
source scripts/bench/peers-on-loopback.sh "$0" "$BUILD" "$COUNT"
ninja -C "$BUILD" dimse_bench velumix >/dev/null

"$BUILD/tests/dimse/dimse_bench" gen "$WORK/series" "$COUNT" >/dev/null
cat "$WORK"/series/*.dcm >/dev/null  # warm cache

storescp --ignore 14311 >"$WORK/storescp.log" 2>&1 &
PIDS+=($!)
wait_port 14311
times=()
for _ in 1 2 3; do
  t0=$(date +%s.%N)
  storescu -aec ANY 127.0.0.1 14311 "$WORK"/series/*.dcm
  times+=("$(echo "$(date +%s.%N) - $t0" | bc)")
done
STORESCU=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)

export VELUMIX_GOALS_FOLDER="$WORK/series" VELUMIX_GOALS_PEER_PORT=14311 VELUMIX_GOALS_STORESCU_S="$STORESCU"
export VELUMIX_BIN="$PWD/$BUILD/velumix"
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts goals 2>&1' |
  sed -n '/threads ·/,/progress bar shown/p'

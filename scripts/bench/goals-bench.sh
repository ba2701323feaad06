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
if [ "${VX_BENCH_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env VX_BENCH_IN_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$BUILD" "$COUNT"
fi
export TCP_NODELAY=1
ninja -C "$BUILD" dimse_bench velumix >/dev/null
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
wait_port() { for _ in $(seq 100); do (echo >/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }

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

#!/usr/bin/env bash
# Prints the time to open MPR and 3D for a generated 500-slice CT, the frame
# rate while the 3D view turns, and the peak memory of the program, its web
# process and helpers, in Chromium and in the program; then MPR and 3D opened
# with real clicks in the program: the first plane image on the screen, the
# view drawn and still, and the longest time the page's main thread could not
# answer, and the series' exports timed with theirs. Needs the test build
# (scripts/test.sh builds it).
#   VELUMIX_BENCH_SLICES changes the slice count, VELUMIX_BENCH_RUNS the fresh
#   starts of the clicked openings (3); VELUMIX_BENCH_BEFORE=<another build's
#   velumix> runs that build beside this one, alternating; VELUMIX_BENCH_EXPORTS=0
#   leaves the exports out.
set -euo pipefail
cd "$(dirname "$0")/../.."
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The first plane image is taken from the screen: a probe of the X display.
cc -O2 -o "$WORK/screen_probe" scripts/bench/screen_probe.c -lX11
export VELUMIX_SCREEN_PROBE="$WORK/screen_probe"
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts mpr 2>&1 |
  sed "s/\x1b\[[0-9;]*m//g" | grep -E "slices of|ms$|frames/s|MiB|peak|^  (MPR|3D|export)|this build|blocks over|Error|FAIL"' 2>/dev/null

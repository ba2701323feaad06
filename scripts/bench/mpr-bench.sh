#!/usr/bin/env bash
# Prints the time to open MPR and 3D for a generated 500-slice CT, the frame
# rate while the 3D view turns, and the peak memory of the program, its web
# process and helpers, in Chromium and in the program. Needs the test build
# (scripts/test.sh builds it). VELUMIX_BENCH_SLICES changes the slice count.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts mpr 2>&1 | grep -E "slices of|ms$|frames/s|MiB|peak"' 2>/dev/null

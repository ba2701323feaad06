#!/usr/bin/env bash
# Prints the time from handing a generated 500-slice CT to the page until its
# first image is drawn, and the engine's render rate when a script sets each
# image in turn, in Chromium and in the program, with the machine's figures.
# That rate is not what the screen shows under the wheel: scroll-bench.sh
# measures that. Needs the test build (scripts/test.sh builds
# it; or: cmake -B build/test -DVELUMIX_TEST_HOOKS=ON && ninja -C build/test).
# VELUMIX_BENCH_SLICES changes the number of slices.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts imaging 2>&1 | grep -E "threads|slices|ms$|renders/s"' 2>/dev/null

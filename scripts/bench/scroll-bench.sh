#!/usr/bin/env bash
# Wheel scrolling as a user gets it, side by side in one run: the program
# maximised, aeskulap and the Orthanc web viewer in Chromium (where Debian's
# orthanc-webviewer is installed) scroll the same series of coded slices
# (512 x 512, 16-bit) with real wheel input (xdotool) on one virtual display
# with software OpenGL; every frame is read back from the screen. Prints the
# distinct slices each shows at each rate, the ratio to aeskulap, the longest
# gap between frames, torn frames and the lag after the last click. Asserts
# nothing. Runs in a private network namespace (Orthanc on its loopback).
#   scripts/bench/scroll-bench.sh [build dir] [slices] [runs] [rates]
# rates: clicks per second, comma-separated (default 60,90).
# VELUMIX_BIN may name another build of the program instead of this one;
# VELUMIX_SCROLL_BEFORE other builds (colon-separated) scrolled in the same
# runs beside it, each named by its folder, and VELUMIX_SCROLL_ORTHANC=0
# leaves the Orthanc web viewer out of such a comparison.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test}
SLICES=${2:-500}
RUNS=${3:-3}
RATES=${4:-60,90}
source scripts/bench/peers-on-loopback.sh "$0" "$@"
if ! command -v aeskulap >/dev/null; then
  echo "scroll-bench: aeskulap is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
ninja -C "$BUILD" velumix slice_phantom frame_grab >/dev/null
"$BUILD/tests/screen/slice_phantom" "$WORK/series" "$SLICES" 512
cat "$WORK"/series/*.dcm >/dev/null  # warm cache

export VELUMIX_SCROLL_SERIES="$WORK/series" VELUMIX_SCROLL_RUNS="$RUNS" VELUMIX_SCROLL_RATES="$RATES"
export VELUMIX_BIN="${VELUMIX_BIN:-$PWD/$BUILD/velumix}" VELUMIX_BUILD_DIR="$PWD/$BUILD"
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts scroll 2>&1' |
  sed -n '/threads · load/,/^ *Test Files/p' | grep -v '^ *Test Files'

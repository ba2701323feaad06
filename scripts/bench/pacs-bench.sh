#!/usr/bin/env bash
# Time from an HN search to the first image and to the whole study in the
# real program, against Orthanc over C-GET and through the gateway stand-in,
# beside DCMTK's getscu of the same study; one generated 500-image CT series
# (512 x 512, 16 bits), all on loopback in a private network namespace.
#   scripts/bench/pacs-bench.sh [build dir] [image count]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test}
COUNT=${2:-500}
# DCMTK's tools and Orthanc's DICOM side (built on DCMTK's network layer) keep
# Nagle's algorithm on unless told: every peer runs as it runs best.
export TCP_NODELAY=1
ninja -C "$BUILD" velumix dimse_bench >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tests/dimse/dimse_bench" gen "$WORK/series" "$COUNT" >/dev/null
VX_PACS_BENCH="$WORK/series" VELUMIX_BIN="$PWD/$BUILD/velumix" ./scripts/with-display.sh bash -c \
  'cd web && npx vitest run --config tests/e2e/vitest.config.ts pacsBench.e2e.ts --silent=false --reporter=verbose' 2>&1 |
  grep -E "images|first image|whole study|✓|×|Error"

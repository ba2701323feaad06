#!/usr/bin/env bash
# A whole study from the PACS as the user gets it, beside DCMTK's getscu of
# the same study in the same run: one generated 500-slice CT (512 x 512, 16
# bits) held by Orthanc, opened from an HN search in the real program over
# C-GET and through the gateway stand-in; the first image from the screen,
# the study complete in the program, CPU and memory of all the program's
# processes. Every peer with TCP_NODELAY. Runs in a private network namespace
# (the peers on loopback).
#   scripts/bench/pacs-bench.sh [build dir] [image count]   (VELUMIX_PACS_ROUNDS: runs per figure, 3)
# VELUMIX_PACS_BEFORE may name another program binary: its C-GET figures are
# taken in the same rounds (a before-and-after comparison).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test}
COUNT=${2:-500}
source scripts/bench/peers-on-loopback.sh "$0" "$BUILD" "$COUNT"
ninja -C "$BUILD" velumix >/dev/null
# The first image is taken from the screen: a probe of the X display.
cc -O2 -o "$WORK/screen_probe" scripts/bench/screen_probe.c -lX11
# The generated series is kept between runs.
mkdir -p build/bench-pacs
case "$BUILD" in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac
export VELUMIX_PACS_WORK="$PWD/build/bench-pacs" VELUMIX_PACS_COUNT="$COUNT" VELUMIX_SCREEN_PROBE="$WORK/screen_probe"
export VELUMIX_BIN="$BUILD/velumix" VELUMIX_DIST="$BUILD/dist"
case "${VELUMIX_PACS_BEFORE:-}" in ''|/*) ;; *) export VELUMIX_PACS_BEFORE="$PWD/$VELUMIX_PACS_BEFORE" ;; esac
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts pacs 2>&1' |
  sed -n '/threads ·/,/bridge only/p'

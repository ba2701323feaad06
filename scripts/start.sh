#!/usr/bin/env bash
# Installs everything, builds the program and starts it. With no file named,
# it opens a small sample study generated on this machine.
#   scripts/start.sh [files, folders or velumix:// links...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUMIX_BUILD_TESTS=OFF >/dev/null
ninja -C build/release
./scripts/install-desktop-entry.sh build/release/velumix
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -x scripts/make-sample-study.sh ]; then
  sample="build/sample-study"
  [ -d "$sample" ] || ./scripts/make-sample-study.sh "$sample"
  args=("$(realpath "$sample")")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "start: no display; running on a virtual one (Xvfb)" >&2
  exec ./scripts/with-display.sh ./build/release/velumix "${args[@]}"
fi
exec ./build/release/velumix "${args[@]}"

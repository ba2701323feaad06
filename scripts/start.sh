#!/usr/bin/env bash
# Installs everything, builds the program and starts it. With no file named,
# it opens a small sample study generated on this machine.
#   scripts/start.sh [files, folders or velumix:// links...]
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "start: $*" >&2; }

say "checking that this machine has what Velumix needs (scripts/setup.sh; may ask for sudo)"
./scripts/setup.sh
. scripts/node-env.sh
say "building the program into build/release (the first build takes several minutes)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUMIX_BUILD_TESTS=OFF >/dev/null
ninja -C build/release
say "adding Velumix to the desktop's applications"
./scripts/install-desktop-entry.sh build/release/velumix
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -x scripts/make-sample-study.sh ]; then
  sample="build/sample-study"
  if [ ! -d "$sample" ]; then
    say "making a sample study in $sample"
    ./scripts/make-sample-study.sh "$sample"
  fi
  args=("$(realpath "$sample")")
fi
program="$(realpath build/release/velumix)"
opening="${args[*]:-nothing}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  say "no display here: starting $program on a virtual display (Xvfb), which no screen shows; it ends with this command"
  exec ./scripts/with-display.sh bash -c 'echo "start: running on virtual display $DISPLAY, opening: $1" >&2; shift; exec "$@"' \
    start "$opening" "$program" "${args[@]}"
fi
say "starting $program on display ${DISPLAY:-$WAYLAND_DISPLAY}, opening: $opening"
exec "$program" "${args[@]}"

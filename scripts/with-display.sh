#!/usr/bin/env bash
# Runs a command with a virtual X display (Xvfb), a window manager (openbox)
# and a session bus, as the program's end-to-end tests need.
#   scripts/with-display.sh <command> [args...]
set -euo pipefail
if [ -z "${VELUMIX_IN_SESSION:-}" ]; then
  export VELUMIX_IN_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
display_number=$((100 + RANDOM % 800))
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
  display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display_number"
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display_number" ] && break
  sleep 0.05
done
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
sleep 0.3
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export LIBGL_ALWAYS_SOFTWARE=1
"$@"

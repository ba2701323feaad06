# Sourced by the benchmarks that start DICOM peers: re-runs the calling
# script in a private network namespace with only loopback, ends the peers
# it started (PIDS) and removes its work folder (WORK) on exit.
#   source scripts/bench/peers-on-loopback.sh "$0" "$@"
if [ "${VX_BENCH_IN_NETNS:-}" != 1 ]; then
  exec unshare -n env VX_BENCH_IN_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$@"
fi
# DCMTK's tools keep Nagle on unless told: switch it off for a fair comparison.
export TCP_NODELAY=1
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
wait_port() { for _ in $(seq 100); do (echo >/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }
